// What a replaced file keeps: where a write through a symbolic link lands, and the owner, group,
// mode and extended attributes that a new copy of a file takes over from the old one.
#pragma once

#include <string>

#include <sys/types.h>

#include "error/error.hpp"

namespace trelis {

// The file a write to `path` replaces: `path` itself, or the file its chain of symbolic links
// ends at (which need not exist yet). Fails with the I/O error of lstat(2) or readlink(2), or
// ELOOP after 40 links.
[[nodiscard]] Result<std::string> resolve_write_target(const std::string& path);

// Gives the open file `fd` the identity of the file at `target` before it replaces it: owner and
// group, every extended attribute (POSIX ACLs, security labels, user and trusted attributes), then
// the permission bits. When `target` does not exist, gives `fd` the mode of a new file
// (new_file_mode). Fails with the I/O error of the first call that fails.
[[nodiscard]] Status copy_identity(int fd, const std::string& target);

// 0666 less the process's file-creation mask, never writable by group or others.
mode_t new_file_mode();

}  // namespace trelis
