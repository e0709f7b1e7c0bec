/*
 * Keeps versions of the scene document in a directory held open, each named by the hex SHA-256 of
 * its bytes. keep_copy_of and keep_bytes differ only in how they compare and fill; both go through
 * keep, which reuses a matching version and otherwise writes a private temporary file and puts it
 * in place. read rehashes what it returns, while list, holds and drop go by names and sizes alone.
 * The changing steps take a WriterLock they never use, so only a holder of the journal's lock can
 * call them.
 */
#include "journal/kept_versions.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/file_io.hpp"
#include "io/temporary_file.hpp"

namespace trelis {

template <class Same, class Fill>
Status KeptVersions::keep(const WriterLock& /*held*/, const Sha256Digest& digest, Same same,
                          Fill fill) {
  const std::string hex = digest.hex();
  const std::string path = path_ + "/" + hex;
  // O_NOFOLLOW keeps a symbolic link at the version's name from being followed.
  auto kept = open_regular_at(directory_.get(), hex, path, O_RDONLY | O_NOFOLLOW);
  if (kept && *kept) {
    // A failed comparison is returned, a match ends here with nothing written, and a mismatch goes
    // on to replace the altered version.
    auto unchanged = same(**kept, path);
    if (!unchanged) return std::unexpected(std::move(unchanged.error()));
    if (*unchanged) return {};
  }
  // TemporaryFile::create takes its Fd by move, so it gets a close-on-exec duplicate and
  // directory_ stays open for later calls.
  Fd directory(::fcntl(directory_.get(), F_DUPFD_CLOEXEC, 0));
  if (!directory.valid()) return std::unexpected(Error::io(errno, "fcntl", path_));
  auto file =
      TemporaryFile::create({std::move(directory), path_, hex}, TemporaryKind::PrivateWrittenBack);
  if (!file) return std::unexpected(std::move(file.error()));
  // The second argument is a path for messages, built from the hex name.
  if (auto filled = fill(file->fd(), path_ + "/." + hex + ".tmp"); !filled) return filled;
  if (auto finished = file->finish(); !finished) return finished;
  // An existing name is not replaced here, so a version put there meanwhile stays; false means the
  // name was taken.
  auto landed = file->put_in_place_unless_exists();
  if (!landed) return std::unexpected(std::move(landed.error()));
  if (*landed) return {};
  return file->put_in_place();  // over a version whose bytes changed
}

Status KeptVersions::keep_copy_of(const WriterLock& held, const Sha256Digest& digest, int fd,
                                  const std::string& shown_path) {
  return keep(
      held, digest,
      [&](const RegularFile& kept, const std::string& path) {
        return same_content(kept.fd.get(), path, fd, shown_path);
      },
      [&](int to, const std::string& to_path) {
        return copy_content(fd, shown_path, to, to_path);
      });
}

Status KeptVersions::keep_bytes(const WriterLock& held, const Sha256Digest& digest,
                                std::string_view bytes) {
  return keep(
      held, digest,
      [&](const RegularFile& kept, const std::string& path) -> Result<bool> {
        // The whole kept file is read so it can be compared byte for byte.
        auto content = read_regular(kept, path);
        if (!content) return std::unexpected(std::move(content.error()));
        return *content == bytes;
      },
      [&](int to, const std::string& to_path) { return write_all(to, bytes, to_path); });
}

Result<std::string> KeptVersions::read(const Sha256Digest& digest) const {
  const std::string hex = digest.hex();
  const std::string path = path_ + "/" + hex;
  auto file = open_regular_at(directory_.get(), hex, path, O_RDONLY | O_NOFOLLOW);
  if (!file) return std::unexpected(std::move(file.error()));
  // The version was never kept, or has been dropped.
  if (!*file) {
    return std::unexpected(
        Error::text("the version " + hex + " of the scene document is not kept (any more)"));
  }
  auto content = read_regular(**file, path);
  if (!content) return std::unexpected(std::move(content.error()));
  auto found = sha256_of(*content);
  if (!found) return std::unexpected(std::move(found.error()));
  // Rehashing on each read catches bytes changed after the version was kept; the error names the
  // hash they have now.
  if (*found != digest) {
    return std::unexpected(Error::text(
        "the kept version " + hex + " of the scene document was changed on disk: its bytes have " +
        "the SHA-256 " + found->hex() + "; it is not used"));
  }
  return std::move(*content);
}

Result<std::vector<KeptVersion>> KeptVersions::list() const {
  auto names = names_in(directory_.get(), path_);
  if (!names) return std::unexpected(std::move(names.error()));
  std::vector<KeptVersion> versions;
  for (const std::string& name : *names) {
    // Names that are not a SHA-256 in hex are skipped, as are names that vanish before fstatat.
    auto digest = Sha256Digest::from_hex(name);
    struct stat st {};
    if (digest && ::fstatat(directory_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      versions.push_back({*digest, static_cast<std::uint64_t>(st.st_size)});
  }
  return versions;
}

// Only type and size are checked, with no bytes read, so altered content of the same length goes
// unseen.
bool KeptVersions::holds(const Sha256Digest& digest, std::uint64_t size) const {
  struct stat st {};
  return ::fstatat(directory_.get(), digest.hex().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == size;
}

// A failed unlink, a missing version included, is ignored.
void KeptVersions::drop(const WriterLock& /*held*/, const Sha256Digest& digest) const {
  (void)::unlinkat(directory_.get(), digest.hex().c_str(), 0);
}

void KeptVersions::remove_stale_temporaries(const WriterLock& held) const {
  trelis::remove_stale_temporaries(held, directory_.get());
}

}  // namespace trelis
