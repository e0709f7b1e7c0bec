// Whole-file reading and durable, atomic whole-file replacement.
#pragma once

#include <string>
#include <string_view>

#include "error/error.hpp"

namespace trelis {

// Reads the whole file. On error, returns the I/O error of the failing system call.
Result<std::string> read_file(const std::string& path);

// Replaces the file at `path` with `bytes`: writes a temporary file in the same directory,
// flushes it to disk, gives it the permission bits of the file it replaces (0666 less the umask
// for a new file), renames it over `path` and flushes the directory. On error the old file is
// left whole, the temporary file is removed, and the I/O error is returned.
Status write_file_atomic(const std::string& path, std::string_view bytes);

// Whether a status query of `path` (following symbolic links) succeeds.
bool path_exists(const std::string& path);

}  // namespace trelis
