// Whole-file reading and writing, links and paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "error/error.hpp"
#include "io/fd.hpp"

namespace trelis {

// Reads the whole file, followed by `padding` NUL bytes (counted in the size) for readers that
// look past the end. On error, returns the I/O error of the failing system call.
[[nodiscard]] Result<std::string> read_file(const std::string& path, std::size_t padding = 0);

// The whole content of the open file `fd` from where it stands, followed by `padding` NUL bytes.
// On error, returns the I/O error of the failing system call, naming `path`.
[[nodiscard]] Result<std::string> read_open_file(int fd, const std::string& path,
                                                 std::size_t padding = 0);

// A regular file, open, and its status when it was opened.
struct RegularFile {
  Fd fd;
  struct stat status {};
};

// Opens `name` of the directory `directory` (AT_FDCWD: `name` is a path) with `flags` (O_RDONLY,
// say, with O_NOFOLLOW where a link must not be followed) and O_NONBLOCK, O_NOCTTY and
// O_CLOEXEC, so that opening a FIFO or a device never waits; none when it is missing. Anything
// but a regular file is refused before a byte is read: a directory opened for reading fails as
// reading one does ("read PATH: Is a directory"), anything else with the text "refusing to
// <verb> PATH: it is a FIFO, not a regular file" (a socket, a character device, a directory...).
// `path` names the file in messages. Fails with the I/O error of the failing call.
[[nodiscard]] Result<std::optional<RegularFile>> open_regular_at(int directory,
                                                                 const std::string& name,
                                                                 const std::string& path,
                                                                 int flags = O_RDONLY,
                                                                 std::string_view verb = "read");

// The content of the open regular file `file` up to the size it had when it was opened (a file
// that grows meanwhile is read no further), followed by `padding` NUL bytes. Fails with the I/O
// error of reading, naming `path`.
[[nodiscard]] Result<std::string> read_regular(const RegularFile& file, const std::string& path,
                                               std::size_t padding = 0);

// The reading of every file the scene is made of (the scene document, the policy text, the
// journal's files): the file at `path` (links followed) opened with open_regular_at and read
// with read_regular, so that a FIFO, a device or a link to one is refused at once and a file that
// grows is not read on. Fails like open_regular_at (ENOENT of open for a missing file) or
// read_regular.
[[nodiscard]] Result<std::string> read_regular_file(const std::string& path,
                                                    std::size_t padding = 0);

// Writes all of `bytes` to `fd`, again after an interruption. Fails with the I/O error of
// write(2), naming `path`.
[[nodiscard]] Status write_all(int fd, std::string_view bytes, const std::string& path);

// Up to `length` bytes of the open file `fd` from `offset` (fewer where it ends, as fstat shows
// its size). Fails with the I/O error of fstat(2) or pread(2), naming `path`.
[[nodiscard]] Result<std::string> read_at(int fd, std::uint64_t offset, std::uint64_t length,
                                          const std::string& path);

// Copies the content of the open file `from` (from its start) into the empty file `to`: a
// reflink (FICLONE) where the file system offers one, so that the two share no byte that either
// could change; else a copy in the kernel (copy_file_range); else by reading and writing. Fails
// with the I/O error of the failing call, naming its file.
[[nodiscard]] Status copy_content(int from, const std::string& from_path, int to,
                                  const std::string& to_path);

// Whether the open files `a` and `b` hold the same bytes, read from their starts. Fails with the
// I/O error of reading, naming the file's path.
[[nodiscard]] Result<bool> same_content(int a, const std::string& a_path, int b,
                                        const std::string& b_path);

// The names in the directory open at `directory` ("." and ".." left out). Fails with the I/O
// error, naming `path`.
[[nodiscard]] Result<std::vector<std::string>> names_in(int directory, const std::string& path);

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

// The last name of `path`: what follows its last "/" (all of it when it has none).
std::string base_name(const std::string& path);

// Whether a status query of `path` (following symbolic links) succeeds.
bool path_exists(const std::string& path);

// Whether a status query of `path` fails because it does not exist (a missing file or directory
// on the way); false when it exists or when it cannot be queried for another reason, such as a
// directory this process may not search.
bool path_absent(const std::string& path);

}  // namespace trelis
