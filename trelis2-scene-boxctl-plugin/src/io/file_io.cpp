#include "io/file_io.hpp"

#include <cerrno>
#include <cstdio>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trelis {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the error of close(2).
  int close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

std::string base_name_of(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string temporary_name(const std::string& path) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".tmp%012llx",
                static_cast<unsigned long long>(rng() & 0xffffffffffffULL));
  auto slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + "." + base + suffix;
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(Error::io(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

struct StagedFileWriter::State {
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;

  State(std::string path, std::string tmp, int fd)
      : path(std::move(path)), tmp(std::move(tmp)), fd(fd) {}

  std::string path;
  std::string tmp;  // empty once handed to a StagedFile
  Fd fd;
  std::string buffer;
  Status failure;  // the first write error

  void flush() {
    if (failure) failure = write_all(fd.get(), buffer);
    buffer.clear();
  }
};

Result<StagedFileWriter> StagedFileWriter::open(const std::string& path) {
  std::string tmp;
  int raw = -1;
  for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
    tmp = temporary_name(path);
    raw = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw < 0 && errno != EEXIST) break;
  }
  if (raw < 0) return std::unexpected(Error::io(errno));
  return StagedFileWriter(std::make_unique<State>(path, std::move(tmp), raw));
}

StagedFileWriter::StagedFileWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
StagedFileWriter::StagedFileWriter(StagedFileWriter&&) noexcept = default;
StagedFileWriter& StagedFileWriter::operator=(StagedFileWriter&&) noexcept = default;

StagedFileWriter::~StagedFileWriter() {
  if (state_ && !state_->tmp.empty()) ::unlink(state_->tmp.c_str());
}

void StagedFileWriter::append(std::string_view bytes) {
  State& s = *state_;
  if (s.buffer.size() + bytes.size() > State::kBufferSize) {
    s.flush();
    if (bytes.size() >= State::kBufferSize) {
      if (s.failure) s.failure = write_all(s.fd.get(), bytes);
      return;
    }
  }
  s.buffer.append(bytes);
}

Result<StagedFile> StagedFileWriter::finish() {
  State& s = *state_;
  s.flush();
  if (!s.failure) return std::unexpected(std::move(s.failure.error()));
  struct stat old {};
  if (::stat(s.path.c_str(), &old) == 0 && ::fchmod(s.fd.get(), old.st_mode & 07777) != 0) {
    return std::unexpected(Error::io(errno));
  }
  if (::fsync(s.fd.get()) != 0) return std::unexpected(Error::io(errno));
  if (s.fd.close() != 0) return std::unexpected(Error::io(errno));
  return StagedFile(s.path, std::exchange(s.tmp, std::string()));
}

Result<std::string> read_file(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(Error::io(errno));
  std::string content;
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && st.st_size > 0) {
    content.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(Error::io(errno));
    }
    if (n == 0) break;
    content.append(buf, static_cast<std::size_t>(n));
  }
  return content;
}

Result<StagedFile> StagedFile::stage(const std::string& path, std::string_view bytes) {
  auto writer = StagedFileWriter::open(path);
  if (!writer) return std::unexpected(std::move(writer.error()));
  writer->append(bytes);
  return writer->finish();
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : path_(std::move(other.path_)), temporary_(std::move(other.temporary_)) {
  other.temporary_.clear();
}

StagedFile::~StagedFile() {
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

Status StagedFile::put_in_place() {
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
    return std::unexpected(Error::io(errno));  // the destructor removes the temporary file
  }
  temporary_.clear();
  Fd dir(::open(directory_of(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) (void)::fsync(dir.get());
  return {};
}

Status write_file_atomic(const std::string& path, std::string_view bytes) {
  auto staged = StagedFile::stage(path, bytes);
  if (!staged) return std::unexpected(std::move(staged.error()));
  return staged->put_in_place();
}

void remove_stale_temporaries(const std::string& path) {
  std::string prefix = "." + base_name_of(path) + ".tmp";
  std::string dir = directory_of(path);
  DIR* stream = ::opendir(dir.c_str());
  if (stream == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(stream)) {
    std::string_view name = entry->d_name;
    if (name.starts_with(prefix)) stale.emplace_back(name);
  }
  ::closedir(stream);
  for (const std::string& name : stale) (void)::unlink((dir + "/" + name).c_str());
}

std::string directory_of(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool path_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool path_absent(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace trelis
