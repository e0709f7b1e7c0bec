// The journal's own files: made only through descriptors of its directories, never through a
// link, 0600 whatever the file-creation mask, so that no other user ever opens one.
#pragma once

#include <string>
#include <string_view>

#include "error/error.hpp"
#include "io/fd.hpp"

namespace trelis {

// A new file, waiting under a temporary name beside the file it will become.
struct PrivateTemporary {
  Fd fd;             // open for writing
  std::string name;  // "<prefix>XXXXXXXXXXXX" in the directory
  std::string path;  // the whole path, for messages
};

// Creates "<prefix>XXXXXXXXXXXX" (12 random hexadecimal digits) in the directory `directory`
// (`directory_path` for messages): O_EXCL, O_NOFOLLOW, O_CLOEXEC, mode 0600. Fails with the I/O
// error.
[[nodiscard]] Result<PrivateTemporary> create_private_temporary(int directory,
                                                                const std::string& directory_path,
                                                                std::string_view prefix);

// Writes all of `bytes` to `fd`, again after an interruption. Fails with the I/O error, naming
// `path`.
[[nodiscard]] Status write_all(int fd, std::string_view bytes, const std::string& path);

// Removes the files of `directory` whose names begin with `prefix`: the temporary files that
// writers killed before they finished left. Only the holder of the journal's lock may, or a live
// writer's file would go too. Failures are ignored: the next writer tries again.
void remove_files_with_prefix(int directory, std::string_view prefix);

}  // namespace trelis
