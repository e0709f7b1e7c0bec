#include "io/temporary_file.hpp"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/fd.hpp"
#include "io/file_identity.hpp"
#include "io/file_io.hpp"

namespace trelis {
namespace {

constexpr std::string_view kTemporaryInfix = ".tmp";
constexpr std::size_t kSuffixDigits = 12;

// ".<name>.tmp", the prefix of every temporary file of `name`. Built by appending: GCC 12 at -O3
// warns falsely (-Wrestrict) about "." + name + ".tmp".
std::string temporary_prefix(const std::string& name) {
  std::string prefix = ".";
  prefix.append(name).append(kTemporaryInfix);
  return prefix;
}

// ".<name>.tmpXXXXXXXXXXXX", 48 random bits from the kernel (getrandom: no random device to set
// up, which costs a small edit more than the call); where the kernel has none to give at once,
// the clock's. A name taken already is tried again (O_EXCL).
std::string temporary_name(const std::string& name) {
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%012llx",
                static_cast<unsigned long long>(bits & 0xffffffffffffULL));
  return temporary_prefix(name).append(suffix);
}

// Whether `name` is the name of some file's temporary file: ".<name>.tmp" and 12 hexadecimal
// digits.
bool temporary_of_any_file(std::string_view name) {
  if (!name.starts_with('.') || name.size() < kTemporaryInfix.size() + kSuffixDigits + 2)
    return false;
  const std::string_view suffix = name.substr(name.size() - kSuffixDigits);
  const std::string_view infix =
      name.substr(name.size() - kSuffixDigits - kTemporaryInfix.size(), kTemporaryInfix.size());
  return infix == kTemporaryInfix &&
         suffix.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Removes the files of `directory` whose names `stale` picks; best effort.
template <class Pick>
void remove_names(int directory, Pick stale) {
  auto names = names_in(directory, ".");
  if (!names) return;
  for (const std::string& name : *names) {
    if (stale(std::string_view(name))) (void)::unlinkat(directory, name.c_str(), 0);
  }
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
  State(WriteTarget write_target, TemporaryKind file_kind, std::string file_name, Fd fd)
      : target(std::move(write_target)),
        kind(file_kind),
        name(std::move(file_name)),
        path(this->target.directory_path + "/" + this->name),
        out(std::move(fd), path) {}

  WriteTarget target;
  TemporaryKind kind;
  std::string name;  // the temporary file's name in the target's directory; empty once in place
  std::string path;  // its whole path, for messages
  FileOutput out;

  // Once the file has its name: nothing is left to remove, and the descriptor goes.
  void landed() {
    name.clear();
    out.fd().reset();
    if (kind != TemporaryKind::PrivateWrittenBack) (void)::fsync(target.directory.get());
  }
};

Result<TemporaryFile> TemporaryFile::create(WriteTarget target, TemporaryKind kind) {
  std::string name;
  Fd fd;
  for (int attempt = 0; attempt < 16 && !fd.valid(); ++attempt) {
    name = temporary_name(target.name);
    fd.reset(::openat(target.directory.get(), name.c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid() && errno != EEXIST) break;
  }
  const std::string path = target.directory_path + "/" + name;
  if (!fd.valid()) return std::unexpected(Error::io(errno, "openat", path));
  // The file-creation mask may have taken bits away; nothing can have added any.
  if (kind != TemporaryKind::Replacement && ::fchmod(fd.get(), 0600) != 0) {
    const int failure = errno;
    (void)::unlinkat(target.directory.get(), name.c_str(), 0);
    return std::unexpected(Error::io(failure, "fchmod", path));
  }
  return TemporaryFile(
      std::make_unique<State>(std::move(target), kind, std::move(name), std::move(fd)));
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
  const int fd = s.out.fd().get();
  if (s.kind == TemporaryKind::Replacement) {
    if (auto same = copy_identity(fd, s.path, s.target); !same) return same;
  }
  if (s.kind != TemporaryKind::PrivateWrittenBack && ::fsync(fd) != 0)
    return std::unexpected(Error::io(errno, "fsync", s.path));
  return {};
}

int TemporaryFile::fd() const {
  return state_->out.fd().get();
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
  s.landed();
  return {};
}

Result<bool> TemporaryFile::put_in_place_unless_exists() {
  State& s = *state_;
  const int dir = s.target.directory.get();
  const char* from = s.name.c_str();
  const char* to = s.target.name.c_str();
  if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) {
    s.landed();
    return true;
  }
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS)
    return std::unexpected(Error::io(errno, "renameat2", s.path));
  // A file system without RENAME_NOREPLACE: a link fails where the name exists.
  if (::linkat(dir, from, dir, to, 0) != 0) {
    if (errno == EEXIST) return false;
    return std::unexpected(Error::io(errno, "linkat", s.path));
  }
  (void)::unlinkat(dir, from, 0);
  s.landed();
  return true;
}

void remove_stale_temporaries(const WriterLock& /*held*/, const WriteTarget& target) {
  const std::string prefix = temporary_prefix(target.name);
  remove_names(target.directory.get(),
               [&](std::string_view name) { return name.starts_with(prefix); });
}

void remove_stale_temporaries(const WriterLock& /*held*/, int directory) {
  remove_names(directory, temporary_of_any_file);
}

}  // namespace trelis
