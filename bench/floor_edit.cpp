// floor-edit: the system calls that one library edit must make and nothing else, as the floor
// that the library's edit (/usr/bin/tansel add_user_protect) is timed against. In the order the
// edit makes them:
//
//   1. takes the scene lock, /run/trelis-scene/scene.lock (mkdir, open and check of the
//      directory, open of the file, flock): editors in different processes must take turns, or
//      an update is lost;
//   2. reads the scene file whole;
//   3. stages the scene file with SCENE_BYTES bytes (the bytes it read, repeated as far as
//      needed) and the policy text file with TEXT_BYTES bytes, each in a temporary file beside it
//      (created 0600, written, given the replaced file's owner, extended attributes and mode,
//      then fsync'ed: a replaced file must keep its identity), everything through one
//      descriptor of the file's directory, reached from the root one directory at a time with
//      O_NOFOLLOW and each directory's owner and mode read (a link may be followed only where
//      no other user can change it);
//   4. renames each temporary file over its file and fsyncs the directory;
//   5. sends one log record to /dev/log;
//   6. loads the plug-in manager library, calls its merge function and unloads it;
//   7. with --deploy (the edit's --sync 0 with the framework active), reads the framework status
//      and checks that both policy files are there, as deciding on an incremental deployment
//      takes, and calls the interpreter's compileSectionPolicy and deployPolicy.
//
// Left out, as the library's own checks and housekeeping rather than work of the edit: the
// caller check (readlink of /proc/self/exe), the sweep of temporary files that killed writers
// left (a directory read per file), the edition check that picks the plug-in manager's
// directory (it is given here). The policy text goes out through one reused buffer of 1 MiB, so
// the floor holds no text in memory.
//
//   floor-edit [--deploy] SCENE_PATH POLICY_PATH SCENE_BYTES TEXT_BYTES PLUGIN_MANAGER_PATH
//
// Exit status 0, 1 with a message on the first failure, 2 for a usage error.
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
#include <linux/limits.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "sync/interpreter_api.h"

namespace {

constexpr const char* kLockDirectory = "/run/trelis-scene";
constexpr const char* kFrameworkStatus = "/sys/kernel/security/tarpa/status";
constexpr const char* kBasePolicy = "/etc/tarpa/policy/qel_defender.policy";

[[noreturn]] void fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "floor-edit: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
  std::exit(1);
}

// The scene lock, held until the process exits.
void take_lock() {
  if (::mkdir(kLockDirectory, 0700) != 0 && errno != EEXIST) fail("mkdir", kLockDirectory);
  int dir = ::open(kLockDirectory, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (dir < 0 || ::fstat(dir, &st) != 0) fail("open", kLockDirectory);
  int lock = ::openat(dir, "scene.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) fail("lock", kLockDirectory);
  ::close(dir);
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

// The directory of `path`, reached as a write must reach it to know whether a link on the way
// may be followed: from the root, each directory opened from the one before with O_NOFOLLOW and
// its owner and mode read (the paths here hold no links).
int open_directory_of(const std::string& path) {
  int dir = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st {};
  if (dir < 0 || ::fstat(dir, &st) != 0) fail("open", "/");
  std::size_t at = 1;
  for (std::size_t slash; (slash = path.find('/', at)) != std::string::npos; at = slash + 1) {
    const std::string name = path.substr(at, slash - at);
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) fail("fstatat", path);
    int next = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 || ::fstat(next, &st) != 0) fail("openat", path);
    ::close(dir);
    dir = next;
  }
  if (::fstatat(dir, path.c_str() + at, &st, AT_SYMLINK_NOFOLLOW) != 0) fail("fstatat", path);
  return dir;
}

// Gives the open file `fd` the owner, extended attributes and mode of the file `name` of `dir`,
// read from a descriptor of it.
void copy_identity(int fd, int dir, const std::string& name) {
  int old_fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat old {};
  if (old_fd < 0 || ::fstat(old_fd, &old) != 0) fail("open", name);
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) fail("fchown", name);
  static char names[XATTR_LIST_MAX];
  static char value[XATTR_SIZE_MAX];
  ssize_t listed = ::flistxattr(old_fd, names, sizeof names);
  for (ssize_t at = 0; at < listed; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    ssize_t size = ::fgetxattr(old_fd, names + at, value, sizeof value);
    if (size >= 0 && ::fsetxattr(fd, names + at, value, static_cast<std::size_t>(size), 0) != 0)
      fail("fsetxattr", name);
  }
  if (::fchmod(fd, old.st_mode & 07777) != 0) fail("fchmod", name);
  ::close(old_fd);
}

// A file written beside the one it replaces, through the descriptor of their directory.
struct Staged {
  int dir;
  std::string name;
  std::string tmp;
};

// Writes `size` bytes, `chunk` over and over, to a new temporary file beside `path`, flushed to
// disk and with the identity of `path`.
Staged stage(const std::string& path, std::string_view chunk, std::size_t size) {
  Staged staged{open_directory_of(path), path.substr(path.rfind('/') + 1), ""};
  staged.tmp = "." + staged.name + ".floor-tmp";
  int fd = ::openat(staged.dir, staged.tmp.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) fail("open", staged.tmp);
  for (std::size_t left = size; left > 0;) {
    std::size_t take = std::min(left, chunk.size());
    write_all(fd, chunk.data(), take, staged.tmp);
    left -= take;
  }
  copy_identity(fd, staged.dir, staged.name);
  if (::fsync(fd) != 0) fail("fsync", staged.tmp);
  if (::close(fd) != 0) fail("close", staged.tmp);
  return staged;
}

// Renames the staged file over its target and flushes the directory.
void put_in_place(const Staged& staged) {
  if (::renameat(staged.dir, staged.tmp.c_str(), staged.dir, staged.name.c_str()) != 0)
    fail("rename", staged.tmp);
  if (::fsync(staged.dir) != 0) fail("fsync", staged.name);
  ::close(staged.dir);
}

void log_record() {
  char record[128];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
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

void merge(const std::string& library) {
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "floor-edit: %s\n", ::dlerror());
    std::exit(1);
  }
  auto merge_policy =
      reinterpret_cast<int (*)(const char*)>(::dlsym(handle, "trelis2_scene_plugin_merge_policy"));
  if (merge_policy != nullptr) (void)merge_policy("qel_boxctl");
  ::dlclose(handle);
}

void deploy_incrementally(const std::string& policy) {
  struct stat st {};
  if (::stat(policy.c_str(), &st) != 0 || ::stat(kBasePolicy, &st) != 0) fail("stat", policy);
  (void)read_whole(kFrameworkStatus);
  if (compileSectionPolicy("qel_boxctl", "qel_boxctl_boxctl") != 0 || deployPolicy() != 0) {
    std::fprintf(stderr, "floor-edit: the interpreter refused the deployment\n");
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool deploy = argc > 1 && std::strcmp(argv[1], "--deploy") == 0;
  if (argc != 6 + (deploy ? 1 : 0)) {
    std::fprintf(stderr,
                 "usage: floor-edit [--deploy] SCENE_PATH POLICY_PATH SCENE_BYTES TEXT_BYTES "
                 "PLUGIN_MANAGER_PATH\n");
    return 2;
  }
  char** arg = argv + (deploy ? 2 : 1);
  const std::string scene = arg[0];
  const std::string policy = arg[1];
  const std::size_t scene_bytes = std::strtoull(arg[2], nullptr, 10);
  const std::size_t text_bytes = std::strtoull(arg[3], nullptr, 10);

  take_lock();
  const std::string bytes = read_whole(scene);
  if (bytes.empty()) {
    std::fprintf(stderr, "floor-edit: %s is empty\n", scene.c_str());
    return 1;
  }
  const Staged scene_file = stage(scene, bytes, scene_bytes);
  const std::string chunk(std::min(text_bytes, std::size_t{1} << 20), 'x');
  const Staged policy_file = stage(policy, chunk, text_bytes);
  put_in_place(scene_file);
  put_in_place(policy_file);
  log_record();
  merge(arg[4]);
  if (deploy) deploy_incrementally(policy);
  return 0;
}
