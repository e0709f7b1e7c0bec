#include "io/temporary_file.hpp"

#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "io/fd.hpp"
#include "io/file_identity.hpp"

namespace trelis {
namespace {

// ".<name>.tmp", the prefix of every temporary file of `name`. Built by appending: GCC 12 at -O3
// warns falsely (-Wrestrict) about "." + name + ".tmp".
std::string temporary_prefix(const std::string& name) {
  std::string prefix = ".";
  prefix.append(name).append(".tmp");
  return prefix;
}

// ".<name>.tmpXXXXXXXXXXXX".
std::string temporary_name(const std::string& name) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%012llx",
                static_cast<unsigned long long>(rng() & 0xffffffffffffULL));
  return temporary_prefix(name).append(suffix);
}

[[nodiscard]] Status write_all(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(Error::io(errno, "write", path));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// The temporary file's buffer: full buffers go to the file; the first write error is kept.
class FileOutput final : public OutputBuffer {
 public:
  FileOutput(Fd fd, std::string path)
      : OutputBuffer(kCapacity), fd_(std::move(fd)), path_(std::move(path)) {}
  Fd& fd() { return fd_; }
  Status& failure() { return failure_; }

 private:
  static constexpr std::size_t kCapacity = std::size_t{1} << 20;
  void drain(std::string_view bytes) override {
    if (failure_) failure_ = write_all(fd_.get(), bytes, path_);
  }
  Fd fd_;
  std::string path_;
  Status failure_;
};

}  // namespace

struct TemporaryFile::State {
  State(WriteTarget write_target, std::string file_name, Fd fd)
      : target(std::move(write_target)),
        name(std::move(file_name)),
        path(this->target.directory_path + "/" + this->name),
        out(std::move(fd), path) {}

  WriteTarget target;
  std::string name;  // the temporary file's name in the target's directory; empty once in place
  std::string path;  // its whole path, for messages
  FileOutput out;
};

Result<TemporaryFile> TemporaryFile::create(WriteTarget target) {
  std::string name;
  Fd fd;
  for (int attempt = 0; attempt < 16 && !fd.valid(); ++attempt) {
    name = temporary_name(target.name);
    fd.reset(::openat(target.directory.get(), name.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid() && errno != EEXIST) break;
  }
  if (!fd.valid()) {
    return std::unexpected(Error::io(errno, "openat", target.directory_path + "/" + name));
  }
  return TemporaryFile(std::make_unique<State>(std::move(target), std::move(name), std::move(fd)));
}

TemporaryFile::TemporaryFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
TemporaryFile::TemporaryFile(TemporaryFile&&) noexcept = default;
TemporaryFile& TemporaryFile::operator=(TemporaryFile&&) noexcept = default;

TemporaryFile::~TemporaryFile() {
  if (state_ && !state_->name.empty()) {
    (void)::unlinkat(state_->target.directory.get(), state_->name.c_str(), 0);
  }
}

OutputBuffer& TemporaryFile::out() {
  return state_->out;
}

Status TemporaryFile::finish() {
  State& s = *state_;
  s.out.flush();
  if (!s.out.failure()) return std::unexpected(std::move(s.out.failure().error()));
  Fd& fd = s.out.fd();
  if (auto same = copy_identity(fd.get(), s.path, s.target); !same) return same;
  if (::fsync(fd.get()) != 0) return std::unexpected(Error::io(errno, "fsync", s.path));
  if (fd.close() != 0) return std::unexpected(Error::io(errno, "close", s.path));
  return {};
}

const WriteTarget& TemporaryFile::target() const {
  return state_->target;
}

Status TemporaryFile::put_in_place() {
  State& s = *state_;
  const int dir = s.target.directory.get();
  if (::renameat(dir, s.name.c_str(), dir, s.target.name.c_str()) != 0) {
    return std::unexpected(Error::io(errno, "renameat", s.path));  // the destructor removes it
  }
  s.name.clear();
  (void)::fsync(dir);
  return {};
}

void remove_stale_temporaries(const WriterLock& /*held*/, const WriteTarget& target) {
  Fd listing(::openat(target.directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing.valid()) return;
  DIR* stream = ::fdopendir(listing.get());
  if (stream == nullptr) return;
  (void)listing.release();  // the stream owns it now
  const std::string prefix = temporary_prefix(target.name);
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(stream)) {
    std::string_view name = entry->d_name;
    if (name.starts_with(prefix)) stale.emplace_back(name);
  }
  ::closedir(stream);
  for (const std::string& name : stale) {
    (void)::unlinkat(target.directory.get(), name.c_str(), 0);
  }
}

}  // namespace trelis
