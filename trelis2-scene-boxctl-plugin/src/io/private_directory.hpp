// A directory that only its owner may enter (the journal of the scene's changes, its kept
// versions, the directory of the locks): opened through a descriptor of the directory it is in,
// never through a link, and refused unless it is a directory of the effective user that group
// and others cannot enter, so that no other user can open, lock, read or replace what it holds.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "io/fd.hpp"

namespace trelis {

// Opens the directory `name` of the directory `parent` (O_DIRECTORY, O_NOFOLLOW, O_CLOEXEC),
// made with mode 0700 (whatever the file-creation mask) when it is missing. `path` is its whole
// path and `what` what it is ("journal directory"), for messages. Fails with a plain error
// ("refusing the journal directory PATH: it must be a directory of user 0 closed to group and
// others; ...") when it is not a directory of the effective user closed to group and others (a
// symbolic link included), or with the I/O error of the failing call.
[[nodiscard]] Result<Fd> make_private_directory(int parent, const std::string& name,
                                                const std::string& path, std::string_view what);

// As make_private_directory, but nothing is made: none when the directory is missing.
[[nodiscard]] Result<std::optional<Fd>> open_private_directory(int parent, const std::string& name,
                                                               const std::string& path,
                                                               std::string_view what);

}  // namespace trelis
