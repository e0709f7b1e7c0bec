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

#include "io/fd.hpp"
#include "io/file_identity.hpp"
#include "io/huge_pages.hpp"

namespace trelis {
namespace {

// ".<name>.tmpXXXXXXXXXXXX" beside `target`.
std::string temporary_name(const std::string& target) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".tmp%012llx",
                static_cast<unsigned long long>(rng() & 0xffffffffffffULL));
  return directory_of(target) + "/." + base_name_of(target) + suffix;
}

[[nodiscard]] Status write_all(int fd, std::string_view bytes) {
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

// The staged file's buffer: full buffers go to the file; the first write error is kept.
class FileOutput final : public OutputBuffer {
 public:
  explicit FileOutput(Fd fd) : OutputBuffer(kCapacity), fd_(std::move(fd)) {}
  Fd& fd() { return fd_; }
  Status& failure() { return failure_; }

 private:
  static constexpr std::size_t kCapacity = std::size_t{1} << 20;
  void drain(std::string_view bytes) override {
    if (failure_) failure_ = write_all(fd_.get(), bytes);
  }
  Fd fd_;
  Status failure_;
};

struct StagedFileWriter::State {
  State(std::string target, std::string tmp, Fd fd)
      : target(std::move(target)), tmp(std::move(tmp)), out(std::move(fd)) {}

  std::string target;
  std::string tmp;  // empty once handed to a StagedFile
  FileOutput out;
};

Result<StagedFileWriter> StagedFileWriter::open(const std::string& path) {
  auto target = resolve_write_target(path);
  if (!target) return std::unexpected(std::move(target.error()));
  std::string tmp;
  Fd fd;
  for (int attempt = 0; attempt < 16 && !fd.valid(); ++attempt) {
    tmp = temporary_name(*target);
    fd.reset(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid() && errno != EEXIST) break;
  }
  if (!fd.valid()) return std::unexpected(Error::io(errno));
  return StagedFileWriter(
      std::make_unique<State>(std::move(*target), std::move(tmp), std::move(fd)));
}

StagedFileWriter::StagedFileWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
StagedFileWriter::StagedFileWriter(StagedFileWriter&&) noexcept = default;
StagedFileWriter& StagedFileWriter::operator=(StagedFileWriter&&) noexcept = default;

StagedFileWriter::~StagedFileWriter() {
  if (state_ && !state_->tmp.empty()) ::unlink(state_->tmp.c_str());
}

OutputBuffer& StagedFileWriter::out() {
  return state_->out;
}

Result<StagedFile> StagedFileWriter::finish() {
  State& s = *state_;
  s.out.flush();
  if (!s.out.failure()) return std::unexpected(std::move(s.out.failure().error()));
  Fd& fd = s.out.fd();
  if (::fsync(fd.get()) != 0) return std::unexpected(Error::io(errno));
  if (auto same = copy_identity(fd.get(), s.target); !same) {
    return std::unexpected(std::move(same.error()));
  }
  if (fd.close() != 0) return std::unexpected(Error::io(errno));
  return StagedFile(s.target, std::exchange(s.tmp, std::string()));
}

Result<std::string> read_file(const std::string& path, std::size_t padding) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(Error::io(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(Error::io(errno));
  // Read straight into the result, sized from the file's size; a file that grows, or one whose
  // size its file system does not tell, is read on until its end.
  std::string content;
  std::size_t size = 0;
  std::size_t capacity = static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + padding + 1;
  int failure = 0;
  bool at_end = false;
  while (!at_end && failure == 0) {
    content.resize_and_overwrite(capacity, [&](char* data, std::size_t room) {
      if (size == 0) advise_huge_pages(data, room);
      while (size < room) {
        ssize_t n = ::read(fd.get(), data + size, room - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failure = errno;
        if (n <= 0) {
          at_end = true;
          break;
        }
        size += static_cast<std::size_t>(n);
      }
      return size;
    });
    capacity *= 2;
  }
  if (failure != 0) return std::unexpected(Error::io(failure));
  content.append(padding, '\0');
  return content;
}

Result<std::string> read_link(const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return std::unexpected(Error::io(errno));
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

Result<StagedFile> StagedFile::stage(const std::string& path, std::string_view bytes) {
  auto writer = StagedFileWriter::open(path);
  if (!writer) return std::unexpected(std::move(writer.error()));
  writer->append(bytes);
  return writer->finish();
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::exchange(other.temporary_, {})) {}

StagedFile::~StagedFile() {
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

Status StagedFile::put_in_place() {
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    return std::unexpected(Error::io(errno));  // the destructor removes the temporary file
  }
  temporary_.clear();
  Fd dir(::open(directory_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) (void)::fsync(dir.get());
  return {};
}

Status write_file_atomic(const std::string& path, std::string_view bytes) {
  auto staged = StagedFile::stage(path, bytes);
  if (!staged) return std::unexpected(std::move(staged.error()));
  return staged->put_in_place();
}

void remove_stale_temporaries(const std::string& path) {
  auto target = resolve_write_target(path);
  if (!target) return;
  // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) about "." + std::string.
  std::string prefix = ".";
  prefix.append(base_name_of(*target)).append(".tmp");
  const std::string dir = directory_of(*target);
  DIR* stream = ::opendir(dir.c_str());
  if (stream == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(stream)) {
    std::string_view name = entry->d_name;
    if (name.starts_with(prefix)) stale.emplace_back(name);
  }
  ::closedir(stream);
  for (const std::string& name : stale) {
    std::string full = dir;
    full.append("/").append(name);
    (void)::unlink(full.c_str());
  }
}

std::string directory_of(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_name_of(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool path_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace trelis
