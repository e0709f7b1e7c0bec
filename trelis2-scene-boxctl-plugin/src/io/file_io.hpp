// Whole-file reading, links and paths.
#pragma once

#include <string>
#include <string_view>

#include <sys/types.h>

#include "error/error.hpp"

namespace trelis {

// Reads the whole file, followed by `padding` NUL bytes (counted in the size) for readers that
// look past the end. On error, returns the I/O error of the failing system call.
[[nodiscard]] Result<std::string> read_file(const std::string& path, std::size_t padding = 0);

// The whole content of the open file `fd` from where it stands, followed by `padding` NUL bytes.
// On error, returns the I/O error of the failing system call, naming `path`.
[[nodiscard]] Result<std::string> read_open_file(int fd, const std::string& path,
                                                 std::size_t padding = 0);

// What the refusal to read a file that is not a regular file begins with, before its path.
inline constexpr std::string_view kRefusalToRead = "refusing to read ";

// The whole content of the file at `path` (links followed), opened without blocking (O_NONBLOCK)
// and read only once fstat shows a regular file, so that a FIFO or a device is never waited on
// and nothing is read from it. Fails with the I/O error of the failing system call (a directory
// as a read of it fails, "Is a directory"), or for a FIFO, a socket or a device with the text
// "refusing to read <path>: it is a FIFO, not a regular file" (a socket, a character device, a
// block device).
[[nodiscard]] Result<std::string> read_regular_file(const std::string& path);

// What a file of `mode` is, as messages name it: "a directory", "a FIFO", "a character device".
std::string_view file_kind(mode_t mode);

// The target of the symbolic link at `path`. On error, returns the I/O error of readlink(2).
[[nodiscard]] Result<std::string> read_link(const std::string& path);

// The target of the symbolic link `name` in the directory `dir` (or AT_FDCWD). On error, returns
// the I/O error of readlinkat(2), naming `shown_path` (the link's whole path).
[[nodiscard]] Result<std::string> read_link_at(int dir, const std::string& name,
                                               const std::string& shown_path);

// The directory part of `path`: "." for a bare name, "/" for a file in the root.
std::string directory_of(const std::string& path);

// Whether a status query of `path` (following symbolic links) succeeds.
bool path_exists(const std::string& path);

// Whether a status query of `path` fails because it does not exist (a missing file or directory
// on the way); false when it exists or when it cannot be queried for another reason, such as a
// directory this process may not search.
bool path_absent(const std::string& path);

}  // namespace trelis
