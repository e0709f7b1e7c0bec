#include "journal/kept_versions.hpp"

#include <cerrno>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/file_io.hpp"
#include "journal/private_files.hpp"

namespace trelis {
namespace {

constexpr std::string_view kTemporaryPrefix = ".tmp";
constexpr std::size_t kCopyPiece = std::size_t{1} << 20;
constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Whether a failed linkat means that this file system, or this pair of them, cannot link: then
// the version is copied.
bool cannot_link(int error) {
  return error == EXDEV || error == EPERM || error == EMLINK || error == ENOTSUP ||
         error == EOPNOTSUPP;
}

// Copies what can be read from `from` to `to`, hashing it; returns the digest of what was copied.
Result<Sha256Digest> copy_hashing(int from, const std::string& from_path, int to,
                                  const std::string& to_path) {
  Sha256 hasher;
  auto piece = std::make_unique_for_overwrite<char[]>(kCopyPiece);
  for (;;) {
    const ssize_t n = ::read(from, piece.get(), kCopyPiece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(Error::io(errno, "read", from_path));
    if (n == 0) return hasher.finish();
    const std::string_view bytes(piece.get(), static_cast<std::size_t>(n));
    hasher.update(bytes);
    if (auto written = write_all(to, bytes, to_path); !written)
      return std::unexpected(std::move(written.error()));
  }
}

}  // namespace

Result<VersionKept> KeptVersions::keep(const Sha256Digest& digest, int directory,
                                       const std::string& name, const std::string& shown_path) {
  const std::string hex = digest.hex();
  if (::linkat(directory, name.c_str(), directory_.get(), hex.c_str(), 0) == 0)
    return VersionKept::Linked;
  if (errno == EEXIST) return VersionKept::AlreadyKept;
  if (!cannot_link(errno)) return std::unexpected(Error::io(errno, "linkat", path_of(hex)));
  return copy(digest, directory, name, shown_path);
}

Result<VersionKept> KeptVersions::copy(const Sha256Digest& digest, int directory,
                                       const std::string& name, const std::string& shown_path) {
  const std::string hex = digest.hex();
  Fd from(::openat(directory, name.c_str(), kReadFlags));
  if (!from.valid()) return std::unexpected(Error::io(errno, "openat", shown_path));
  struct stat st {};
  if (::fstat(from.get(), &st) != 0) return std::unexpected(Error::io(errno, "fstat", shown_path));
  if (!S_ISREG(st.st_mode)) {
    return std::unexpected(Error::text("refusing to keep " + shown_path + ": it is " +
                                       std::string(file_kind(st.st_mode)) +
                                       ", not a regular file"));
  }
  auto to = create_private_temporary(directory_.get(), path_, kTemporaryPrefix);
  if (!to) return std::unexpected(std::move(to.error()));
  auto remove = [&] { (void)::unlinkat(directory_.get(), to->name.c_str(), 0); };
  auto copied = copy_hashing(from.get(), shown_path, to->fd.get(), to->path);
  Status done;
  if (!copied) {
    done = std::unexpected(std::move(copied.error()));
  } else if (*copied != digest) {
    done = std::unexpected(Error::text("refusing to keep " + shown_path + " as the version " + hex +
                                       ": its bytes no longer have that SHA-256"));
  } else if (::fdatasync(to->fd.get()) != 0) {
    done = std::unexpected(Error::io(errno, "fdatasync", to->path));
  } else if (to->fd.close() != 0) {
    done = std::unexpected(Error::io(errno, "close", to->path));
  } else if (::renameat(directory_.get(), to->name.c_str(), directory_.get(), hex.c_str()) != 0) {
    done = std::unexpected(Error::io(errno, "renameat", to->path));
  }
  if (!done) {
    remove();
    return std::unexpected(std::move(done.error()));
  }
  return VersionKept::Copied;
}

Result<std::string> KeptVersions::read(const Sha256Digest& digest) const {
  const std::string hex = digest.hex();
  const std::string path = path_of(hex);
  Fd fd(::openat(directory_.get(), hex.c_str(), kReadFlags));
  if (!fd.valid() && errno == ENOENT) {
    return std::unexpected(
        Error::text("the version " + hex + " of the scene document is not kept (any more)"));
  }
  if (!fd.valid()) return std::unexpected(Error::io(errno, "openat", path));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(Error::io(errno, "fstat", path));
  if (!S_ISREG(st.st_mode)) {
    return std::unexpected(Error::text("refusing to read " + path + ": it is " +
                                       std::string(file_kind(st.st_mode)) +
                                       ", not a regular file"));
  }
  auto content = read_open_file(fd.get(), path);
  if (!content) return std::unexpected(std::move(content.error()));
  auto found = sha256_of(*content);
  if (!found) return std::unexpected(std::move(found.error()));
  if (*found != digest) {
    return std::unexpected(Error::text(
        "the kept version " + hex + " of the scene document was changed on disk: its bytes have " +
        "the SHA-256 " + found->hex() + "; it is not used"));
  }
  return std::move(*content);
}

Result<std::vector<KeptVersion>> KeptVersions::list() const {
  Fd listing(::openat(directory_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing.valid()) return std::unexpected(Error::io(errno, "openat", path_));
  DIR* stream = ::fdopendir(listing.get());
  if (stream == nullptr) return std::unexpected(Error::io(errno, "fdopendir", path_));
  (void)listing.release();  // the stream owns it now
  std::unique_ptr<DIR, int (*)(DIR*)> owned(stream, ::closedir);
  std::vector<KeptVersion> versions;
  errno = 0;
  while (const dirent* entry = ::readdir(stream)) {
    auto digest = Sha256Digest::from_hex(entry->d_name);
    struct stat st {};
    if (digest && ::fstatat(directory_.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
      versions.push_back({*digest, static_cast<std::uint64_t>(st.st_size)});
    errno = 0;
  }
  if (errno != 0) return std::unexpected(Error::io(errno, "readdir", path_));
  return versions;
}

void KeptVersions::drop(const Sha256Digest& digest) const {
  (void)::unlinkat(directory_.get(), digest.hex().c_str(), 0);
}

void KeptVersions::remove_stale_temporaries() const {
  remove_files_with_prefix(directory_.get(), kTemporaryPrefix);
}

}  // namespace trelis
