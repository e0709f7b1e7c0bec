// What a replaced file keeps: the owner, group, mode and extended attributes that a new copy of
// a file takes over from the old one.
#pragma once

#include <string>

#include <sys/types.h>

#include "error/error.hpp"
#include "io/write_target.hpp"

namespace trelis {

// Gives the open file `fd` (at `fd_path`, for messages) the identity of the file it will replace,
// `target`: owner and group, exactly the extended attributes of the old file (POSIX ACLs,
// security labels, user and trusted attributes; those `fd` inherited from its directory and the
// old file lacks, such as the access ACL of a default ACL, removed), then the permission bits,
// all read from the old file opened with open_old_file. When there is no old file, gives `fd` the
// mode of a new file (new_file_mode), which also narrows an inherited ACL to it. Fails as
// open_old_file when the old file is not a regular file, else with the I/O error of the first
// call that fails.
[[nodiscard]] Status copy_identity(int fd, const std::string& fd_path, const WriteTarget& target);

// 0666 less the process's file-creation mask, never writable by group or others.
mode_t new_file_mode();

}  // namespace trelis
