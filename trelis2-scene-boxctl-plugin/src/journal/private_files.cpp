/*
 * Helpers for private files in a directory given as an open descriptor: making a new 0600 file
 * under a random name, writing a buffer out in full, and removing files whose names start with a
 * prefix.
 */
#include "journal/private_files.hpp"

#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trelis {

Result<PrivateTemporary> create_private_temporary(int directory, const std::string& directory_path,
                                                  std::string_view prefix) {
  // Seeded once per thread; names need only differ, since O_EXCL below refuses any that exists.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  PrivateTemporary file;
  // Each try appends 12 hex digits from the low 48 bits of a random number; only EEXIST leads to
  // another of at most 16 tries.
  for (int attempt = 0; attempt < 16 && !file.fd.valid(); ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%012llx",
                  static_cast<unsigned long long>(rng() & 0xffffffffffffULL));
    file.name = std::string(prefix) + suffix;
    file.fd.reset(::openat(directory, file.name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.fd.valid() && errno != EEXIST) break;
  }
  file.path = directory_path + "/" + file.name;
  if (!file.fd.valid()) return std::unexpected(Error::io(errno, "openat", file.path));
  // The file-creation mask may have taken bits away; nothing can have added any.
  if (::fchmod(file.fd.get(), 0600) != 0) {
    // errno is saved before unlinkat can change it, and the file is removed so no half-made file
    // is left.
    const int failure = errno;
    (void)::unlinkat(directory, file.name.c_str(), 0);
    return std::unexpected(Error::io(failure, "fchmod", file.path));
  }
  return file;
}

Status write_all(int fd, std::string_view bytes, const std::string& path) {
  // Partial writes are continued and EINTR retried; an empty buffer succeeds with no write made.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(Error::io(errno, "write", path));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

void remove_files_with_prefix(int directory, std::string_view prefix) {
  // fdopendir takes ownership of a fresh descriptor for ".", so `directory` itself stays open for
  // unlinkat below.
  Fd listing(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing.valid()) return;
  DIR* stream = ::fdopendir(listing.get());
  if (stream == nullptr) return;
  (void)listing.release();  // the stream owns it now
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(stream)) {
    std::string_view name = entry->d_name;
    if (name.starts_with(prefix)) found.emplace_back(name);
  }
  ::closedir(stream);
  // Names are gathered first and removed after the stream is closed, so the listing is not read
  // while it changes; without AT_REMOVEDIR directories are not removed, and failures are ignored.
  for (const std::string& name : found) (void)::unlinkat(directory, name.c_str(), 0);
}

}  // namespace trelis
