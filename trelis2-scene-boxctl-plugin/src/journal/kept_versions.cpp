#include "journal/kept_versions.hpp"

#include <cerrno>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/file_io.hpp"
#include "io/temporary_file.hpp"

namespace trelis {
namespace {

constexpr std::size_t kCopyPiece = std::size_t{1} << 20;

// Copies the content of `from` (from its start) to the empty file `to`: a reflink where the file
// system offers one, else copy_file_range, else read and write.
Status copy_content(int from, const std::string& from_path, int to, const std::string& to_path) {
  if (::ioctl(to, FICLONE, from) == 0) return {};
  loff_t in = 0;
  for (;;) {
    const ssize_t n = ::copy_file_range(from, &in, to, nullptr, kCopyPiece, 0);
    if (n == 0) return {};
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (in == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
      break;  // no copy in the kernel between these two: by hand
    return std::unexpected(Error::io(errno, "copy_file_range", to_path));
  }
  auto piece = std::make_unique_for_overwrite<char[]>(kCopyPiece);
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(from, piece.get(), kCopyPiece, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(Error::io(errno, "pread", from_path));
    if (n == 0) return {};
    if (auto written = write_all(to, {piece.get(), static_cast<std::size_t>(n)}, to_path); !written)
      return written;
    at += n;
  }
}

}  // namespace

template <class Fill>
Status KeptVersions::keep(const WriterLock& /*held*/, const Sha256Digest& digest, Fill fill) {
  const std::string hex = digest.hex();
  Fd directory(::fcntl(directory_.get(), F_DUPFD_CLOEXEC, 0));
  if (!directory.valid()) return std::unexpected(Error::io(errno, "fcntl", path_));
  auto file = TemporaryFile::create({std::move(directory), path_, hex}, TemporaryKind::Private);
  if (!file) return std::unexpected(std::move(file.error()));
  const std::string temporary = path_ + "/." + hex + ".tmp";
  if (auto filled = fill(file->fd(), temporary); !filled) return filled;
  if (auto finished = file->finish(); !finished) return finished;
  auto landed = file->put_in_place_unless_exists();
  if (!landed) return std::unexpected(std::move(landed.error()));
  if (*landed) return {};
  // Kept before: as it was kept, or altered since, and then replaced.
  auto kept = read(digest);
  if (kept) return {};
  return file->put_in_place();
}

Status KeptVersions::keep_copy_of(const WriterLock& held, const Sha256Digest& digest, int fd,
                                  const std::string& shown_path) {
  return keep(held, digest, [&](int to, const std::string& to_path) {
    return copy_content(fd, shown_path, to, to_path);
  });
}

Status KeptVersions::keep_bytes(const WriterLock& held, const Sha256Digest& digest,
                                std::string_view bytes) {
  return keep(held, digest,
              [&](int to, const std::string& to_path) { return write_all(to, bytes, to_path); });
}

Result<std::string> KeptVersions::read(const Sha256Digest& digest) const {
  const std::string hex = digest.hex();
  const std::string path = path_ + "/" + hex;
  auto file = open_regular_at(directory_.get(), hex, path, O_RDONLY | O_NOFOLLOW);
  if (!file) return std::unexpected(std::move(file.error()));
  if (!*file) {
    return std::unexpected(
        Error::text("the version " + hex + " of the scene document is not kept (any more)"));
  }
  auto content = read_regular(**file, path);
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

void KeptVersions::drop(const WriterLock& /*held*/, const Sha256Digest& digest) const {
  (void)::unlinkat(directory_.get(), digest.hex().c_str(), 0);
}

void KeptVersions::remove_stale_temporaries(const WriterLock& held) const {
  trelis::remove_stale_temporaries(held, directory_.get());
}

}  // namespace trelis
