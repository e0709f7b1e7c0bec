// floor-edit: the system calls of one library edit and nothing else, as the floor that the
// library's edit is timed against. It reads the scene file, replaces the scene file with the
// bytes it read and the policy text file with TEXT_BYTES bytes (each durably and atomically:
// temporary file, write, fsync, rename, fsync of the directory), loads the plug-in manager
// library, calls its merge function and unloads it, and sends one log record.
//
//   floor-edit SCENE_PATH POLICY_PATH TEXT_BYTES PLUGIN_MANAGER_PATH
//
// The policy text goes out through one reused buffer of at most 1 MiB, so the floor holds no
// text in memory. Exit status 0, or 1 with a message on the first failure.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "floor-edit: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
  std::exit(1);
}

std::string read_whole(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("open", path);
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail("fstat", path);
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) fail("read", path);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return bytes;
}

void write_all(int fd, const char* data, std::size_t size, const std::string& path) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("write", path);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Writes `size` bytes, `chunk` over and over, durably and atomically to `path`.
void replace_file(const std::string& path, std::string_view chunk, std::size_t size) {
  const std::string tmp = path + ".floor-tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) fail("open", tmp);
  for (std::size_t left = size; left > 0;) {
    std::size_t take = left < chunk.size() ? left : chunk.size();
    write_all(fd, chunk.data(), take, tmp);
    left -= take;
  }
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0)
    fail("fchmod", tmp);
  if (::fsync(fd) != 0) fail("fsync", tmp);
  if (::close(fd) != 0) fail("close", tmp);
  if (::rename(tmp.c_str(), path.c_str()) != 0) fail("rename", tmp);
  const std::string dir = path.substr(0, path.rfind('/') + 1);
  int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    (void)::fsync(dir_fd);
    ::close(dir_fd);
  }
}

void merge(const std::string& library) {
  void* handle = ::dlopen(library.c_str(), RTLD_LAZY);
  if (handle == nullptr) {
    std::fprintf(stderr, "floor-edit: %s\n", ::dlerror());
    std::exit(1);
  }
  auto merge_policy =
      reinterpret_cast<int (*)(const char*)>(::dlsym(handle, "trelis2_scene_plugin_merge_policy"));
  if (merge_policy != nullptr) (void)merge_policy("qel_boxctl");
  ::dlclose(handle);
}

void log_record() {
  char record[128];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  int size = static_cast<int>(std::strftime(record, sizeof record, "<46>%b %d %T ", &tm));
  size += std::snprintf(record + size, sizeof record - static_cast<std::size_t>(size),
                        "trelis-scene[%d]: os arch: aarch64 Desktop", static_cast<int>(::getpid()));
  int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, "/dev/log");
  if (::connect(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    (void)::send(sock, record, static_cast<std::size_t>(size), MSG_DONTWAIT | MSG_NOSIGNAL);
  }
  ::close(sock);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: floor-edit SCENE_PATH POLICY_PATH TEXT_BYTES PLUGIN_MANAGER_PATH\n");
    return 2;
  }
  const std::string scene = argv[1];
  const std::string policy = argv[2];
  const std::size_t text_bytes = std::strtoull(argv[3], nullptr, 10);
  const std::string bytes = read_whole(scene);
  replace_file(scene, bytes, bytes.size());
  const std::string chunk(std::min(text_bytes, std::size_t{1} << 20), 'x');
  replace_file(policy, chunk, text_bytes);
  merge(argv[4]);
  log_record();
  return 0;
}
