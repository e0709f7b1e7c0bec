/*
 * Reads files into strings, writes and copies content between descriptors, compares files, lists
 * directories and splits paths, returning each failure as an Error that names the system call and
 * a path. There are two readers: read_open_file reads on until the end however the file grows,
 * while open_regular_at refuses anything but a regular file and read_regular then stops at the
 * size fstat gave at opening; read_regular_file chains those two. read_piece is the positional
 * read loop shared by read_at, copy_content's fallback and same_content. Both readers append the
 * padding NULs after the content.
 */
#include "io/file_io.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/fd.hpp"
#include "io/huge_pages.hpp"

namespace trelis {

Result<std::string> read_open_file(int fd, const std::string& path, std::size_t padding) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(Error::io(errno, "fstat", path));
  // Read straight into the result, sized from the file's size; a file that grows, or one whose
  // size its file system does not tell, is read on until its end.
  std::string content;
  std::size_t size = 0;
  // The extra byte leaves room for the read that returns 0. For example, st_size 100 and padding 8
  // give 109: 100 bytes are read, the next read returns 0, and the loop ends without growing. A
  // file reporting size 0 starts at padding+1 bytes and doubles each round.
  std::size_t capacity = static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + padding + 1;
  int failure = 0;
  bool at_end = false;
  while (!at_end && failure == 0) {
    // resize_and_overwrite keeps the first `size` bytes from the previous round, so each round
    // continues reading where the last one stopped.
    content.resize_and_overwrite(capacity, [&](char* data, std::size_t room) {
      // Only in the first round: if nothing has been read after a round, at_end is already set.
      if (size == 0) advise_huge_pages(data, room);
      while (size < room) {
        ssize_t n = ::read(fd, data + size, room - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failure = errno;
        // End of file and an error both stop the reading. The error is reported only after the
        // loop, from `failure`.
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
  if (failure != 0) return std::unexpected(Error::io(failure, "read", path));
  content.append(padding, '\0');
  return content;
}

Result<std::string> read_file(const std::string& path, std::size_t padding) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(Error::io(errno, "open", path));
  return read_open_file(fd.get(), path, padding);
}

// The result is none only for ENOENT, and callers decide what a missing file means.
// read_regular_file turns it into an ENOENT error of open.
Result<std::optional<RegularFile>> open_regular_at(int directory, const std::string& name,
                                                   const std::string& path, int flags,
                                                   std::string_view verb) {
  RegularFile file;
  const char* call = directory == AT_FDCWD ? "open" : "openat";
  // O_NONBLOCK lets a FIFO open without waiting for a writer; the type check below then refuses
  // it.
  file.fd.reset(::openat(directory, name.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.fd.valid()) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(Error::io(errno, call, path));
  }
  if (::fstat(file.fd.get(), &file.status) != 0)
    return std::unexpected(Error::io(errno, "fstat", path));
  const mode_t mode = file.status.st_mode;
  if (S_ISREG(mode)) return file;
  // For any other verb the message is text. For example, verb "replace" on a FIFO gives "refusing
  // to replace PATH: it is a FIFO, not a regular file".
  if (S_ISDIR(mode) && verb == "read") return std::unexpected(Error::io(EISDIR, "read", path));
  std::string message = "refusing to ";
  message.append(verb).append(" ").append(path).append(": it is ").append(file_kind(mode));
  return std::unexpected(Error::text(message.append(", not a regular file"), path));
}

Result<std::string> read_regular(const RegularFile& file, const std::string& path,
                                 std::size_t padding) {
  // The size comes from the status taken at opening. Growth after that is ignored, and a file that
  // shrank ends early with a shorter result.
  const auto size = static_cast<std::size_t>(file.status.st_size);
  std::string content;
  std::size_t got = 0;
  int failure = 0;
  content.resize_and_overwrite(size + padding, [&](char* data, std::size_t room) {
    advise_huge_pages(data, room);
    while (got < size) {
      const ssize_t n = ::read(file.fd.get(), data + got, size - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failure = errno;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    return got;
  });
  if (failure != 0) return std::unexpected(Error::io(failure, "read", path));
  content.append(padding, '\0');
  return content;
}

Result<std::string> read_regular_file(const std::string& path, std::size_t padding) {
  auto file = open_regular_at(AT_FDCWD, path, path);
  if (!file) return std::unexpected(std::move(file.error()));
  if (!*file) return std::unexpected(Error::io(ENOENT, "open", path));
  return read_regular(**file, path, padding);
}

Status write_all(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(Error::io(errno, "write", path));
    }
    // A partial write moves the view forward, and the rest is written on the next pass.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

namespace {

// Pieces of 1 MiB.
constexpr std::size_t kPiece = std::size_t{1} << 20;

// Reads up to `room` bytes of `fd` at `at` into `into`; the number read (0 at the end).
Result<std::size_t> read_piece(int fd, char* into, std::size_t room, off_t at,
                               const std::string& path) {
  std::size_t got = 0;
  while (got < room) {
    // pread leaves the descriptor's file offset unchanged.
    const ssize_t n = ::pread(fd, into + got, room - got, at + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(Error::io(errno, "pread", path));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace

Result<std::string> read_at(int fd, std::uint64_t offset, std::uint64_t length,
                            const std::string& path) {
  // No more room than the file has from there: a piece of a small file costs a small buffer.
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(Error::io(errno, "fstat", path));
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // For example, offset 10, length 100 and size 50 give 40 bytes. An offset at or past the end
  // gives an empty string, and read_piece then returns 0.
  std::string bytes(offset < size ? std::min(length, size - offset) : 0, '\0');
  auto got = read_piece(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset), path);
  if (!got) return std::unexpected(std::move(got.error()));
  bytes.resize(*got);
  return bytes;
}

Status copy_content(int from, const std::string& from_path, int to, const std::string& to_path) {
  if (::ioctl(to, FICLONE, from) == 0) return {};
  // Passing `in` by pointer makes copy_file_range read `from` from its start, not from its current
  // offset. `to` is written at its own offset.
  loff_t in = 0;
  for (;;) {
    const ssize_t n = ::copy_file_range(from, &in, to, nullptr, kPiece, 0);
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    if (n == 0) return {};
    // The fallback is taken only when nothing was copied yet, because the by-hand loop starts
    // again at byte 0 and would repeat bytes already written.
    if (in == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
      break;  // no copy in the kernel between these two: by hand
    return std::unexpected(Error::io(errno, "copy_file_range", to_path));
  }
  // The buffer is left uninitialised; only the `got` bytes just read are ever used.
  const auto piece = std::make_unique_for_overwrite<char[]>(kPiece);
  for (off_t at = 0;;) {
    auto got = read_piece(from, piece.get(), kPiece, at, from_path);
    if (!got) return std::unexpected(std::move(got.error()));
    if (*got == 0) return {};
    if (auto written = write_all(to, {piece.get(), *got}, to_path); !written) return written;
    at += static_cast<off_t>(*got);
  }
}

Result<bool> same_content(int a, const std::string& a_path, int b, const std::string& b_path) {
  struct stat a_status {
  }, b_status{};
  if (::fstat(a, &a_status) != 0) return std::unexpected(Error::io(errno, "fstat", a_path));
  if (::fstat(b, &b_status) != 0) return std::unexpected(Error::io(errno, "fstat", b_path));
  // Sizes that differ decide the answer without reading anything.
  if (a_status.st_size != b_status.st_size) return false;
  const auto a_piece = std::make_unique_for_overwrite<char[]>(kPiece);
  const auto b_piece = std::make_unique_for_overwrite<char[]>(kPiece);
  for (off_t at = 0;;) {
    auto a_got = read_piece(a, a_piece.get(), kPiece, at, a_path);
    if (!a_got) return std::unexpected(std::move(a_got.error()));
    auto b_got = read_piece(b, b_piece.get(), kPiece, at, b_path);
    if (!b_got) return std::unexpected(std::move(b_got.error()));
    // The counts are compared first. When both reads return 0, memcmp of zero bytes is 0, and the
    // next line returns true.
    if (*a_got != *b_got || std::memcmp(a_piece.get(), b_piece.get(), *a_got) != 0) return false;
    if (*a_got == 0) return true;
    at += static_cast<off_t>(*a_got);
  }
}

Result<std::vector<std::string>> names_in(int directory, const std::string& path) {
  // Reopening "." gives the stream its own descriptor, so the caller's `directory` stays open and
  // its position is untouched.
  Fd listing(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing.valid()) return std::unexpected(Error::io(errno, "openat", path));
  DIR* stream = ::fdopendir(listing.get());
  if (stream == nullptr) return std::unexpected(Error::io(errno, "fdopendir", path));
  (void)listing.release();  // the stream owns it now
  const std::unique_ptr<DIR, int (*)(DIR*)> owned(stream, ::closedir);
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error. Only errno tells the two apart, so it is
  // cleared before each call.
  errno = 0;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  if (errno != 0) return std::unexpected(Error::io(errno, "readdir", path));
  return names;
}

std::string_view file_kind(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFREG:
      return "a regular file";
    case S_IFDIR:
      return "a directory";
    case S_IFCHR:
      return "a character device";
    case S_IFBLK:
      return "a block device";
    case S_IFIFO:
      return "a FIFO";
    case S_IFSOCK:
      return "a socket";
    case S_IFLNK:
      return "a symbolic link";
    default:
      return "a file of unknown type";
  }
}

Result<std::string> read_link(const std::string& path) {
  return read_link_at(AT_FDCWD, path, path);
}

Result<std::string> read_link_at(int dir, const std::string& name, const std::string& shown_path) {
  // A result that fills the buffer may be truncated, so the buffer is doubled and the link read
  // again. For example, a 300-byte target gives 256 first, then 300 in a 512-byte buffer.
  std::string target(256, '\0');
  for (;;) {
    ssize_t n = ::readlinkat(dir, name.c_str(), target.data(), target.size());
    if (n < 0) return std::unexpected(Error::io(errno, "readlinkat", shown_path));
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

std::string directory_of(const std::string& path) {
  // For example, "a/b/c" gives "a/b", "name" gives "." and "/etc" gives "/". A trailing slash is
  // dropped: "dir/" gives "dir".
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_name(const std::string& path) {
  const auto slash = path.rfind('/');
  // For example, "a/b" gives "b", and "a/" gives an empty name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool path_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool path_absent(const std::string& path) {
  struct stat st {};
  // errno is read right after the failed stat. ENOTDIR covers a part of the path that is not a
  // directory.
  return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace trelis
