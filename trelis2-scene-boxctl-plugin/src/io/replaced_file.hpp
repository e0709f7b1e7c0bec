// The file that a replacement replaces: only ever a regular file. A link to /dev/null, a FIFO or
// a device at the end of a write's path is refused, never read and never renamed over.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "error/error.hpp"
#include "io/file_io.hpp"
#include "io/write_target.hpp"

namespace trelis {

// Fails unless `mode` is a regular file's, with a plain error that names `path` and what it is:
// "refusing to replace PATH: it is a FIFO, not a regular file", or, when the file is `target`,
// the end of PATH's symbolic links, "refusing to replace PATH: its target TARGET is ...".
[[nodiscard]] Status require_regular_file(mode_t mode, const std::string& path,
                                          const std::string& target = {});

// Opens the file at `target` for reading without following a link, as open_regular_at does (a
// FIFO or a device is refused, never waited on): "refusing to replace PATH: it is a FIFO, not a
// regular file"; nothing when there is no file. Fails with the refusal or the I/O error.
[[nodiscard]] Result<std::optional<RegularFile>> open_old_file(const WriteTarget& target);

// The whole content of the old file at `target` (open_old_file); nothing when there is none.
// Fails like open_old_file, or with the I/O error of reading.
[[nodiscard]] Result<std::optional<std::string>> read_old_file(const WriteTarget& target);

}  // namespace trelis
