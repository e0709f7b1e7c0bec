/*
 * Reads a whole document only when it is a regular file. It opens the path without blocking,
 * classifies it with fstat on the same descriptor, so the file checked is the file read, and then
 * reads to end of file in 64 KiB chunks.
 */
#include "cmd/regular_file.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/fd.hpp"

namespace trelis::tool {
namespace {

// What a file of the mode `mode` is, as the refusal names it.
const char* type_name(mode_t mode) {
  // Tested in this order; a mode that matches none of the four is "a file of another kind".
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "a file of another kind";
}

// The rest of the open file `fd`, whose size is `size`.
Result<std::string> read_rest(const Fd& fd, const std::string& path, off_t size) {
  std::string content;
  // The size from fstat only sizes the first allocation: a negative size reserves nothing, and a
  // file that grows while being read is still read to its end.
  content.reserve(static_cast<std::size_t>(size > 0 ? size : 0));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    // A read interrupted by a signal is retried instead of failing.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(Error::io(errno, "read", path));
    // A read of zero bytes is end of file, and the content so far is the result.
    if (n == 0) return content;
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

Result<std::string> read_regular_file(const std::string& path) {
  // O_NONBLOCK keeps open from waiting for a writer on a FIFO; O_NOCTTY stops a terminal device
  // from becoming the controlling terminal; O_CLOEXEC keeps the descriptor out of child programs.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(Error::io(errno, "open", path));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(Error::io(errno, "fstat", path));
  // A directory fails as an I/O error with EISDIR, as a read of it would, not with the refusal
  // text.
  if (S_ISDIR(st.st_mode)) return std::unexpected(Error::io(EISDIR, "read", path));
  if (!S_ISREG(st.st_mode)) {
    // For example "refusing to read /x: it is a FIFO, not a regular file".
    return std::unexpected(Error::text(std::string(kRefusalToRead) + path + ": it is " +
                                       type_name(st.st_mode) + ", not a regular file"));
  }
  return read_rest(fd, path, st.st_size);
}

}  // namespace trelis::tool
