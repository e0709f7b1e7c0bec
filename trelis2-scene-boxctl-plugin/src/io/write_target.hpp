// Where a replacement of a file lands: the directory it is in, held open, and its name there.
#pragma once

#include <optional>
#include <string>

#include <sys/types.h>

#include "error/error.hpp"
#include "io/fd.hpp"

namespace trelis {

struct WriteTarget {
  Fd directory;                // O_DIRECTORY | O_NOFOLLOW; every later step goes through it
  std::string directory_path;  // the directory as the walk reached it, for messages
  std::string name;            // the file's name in it (the file need not exist yet)

  // directory_path + "/" + name.
  std::string path() const;
};

// Walks `path` one name at a time, each directory opened from the one before with O_NOFOLLOW,
// to the file a write to `path` replaces: `path` itself, or the end of its chain of symbolic
// links. A link is followed only when it and every directory on the way to it and to its target
// belong to root or the effective user and are not writable by group or others; otherwise
// fails with a plain error that names the link and the owner or mode that made it unsafe. Only a
// regular file is replaced: when the end exists and is not one (a directory, a FIFO, a device),
// fails as require_regular_file. Fails with the I/O error of the failing call (and its path), or
// ELOOP after 40 links.
[[nodiscard]] Result<WriteTarget> resolve_write_target(const std::string& path);

// Which directories on the way a walk trusts.
enum class WayTrust {
  // Any directory; a link is followed only when no other user can change it or the way to it.
  LinksOnly,
  // Only directories of root (or the effective user) that group and others cannot write: what
  // lies below any other directory could be replaced by its owner or writers.
  EveryDirectory,
};

// Walks `path` as resolve_write_target does, links followed only when safe, to the directory it
// names (the end of its chain of symbolic links) and returns it open (O_DIRECTORY, O_NOFOLLOW),
// for files kept in a directory of their own. When the last directory is missing and
// `missing_mode` is given, makes it (through the directory before it) with exactly that mode,
// whatever the file-creation mask. With WayTrust::EveryDirectory, refuses the path at the first
// directory that another user could change, with a plain error that names it and its owner or
// mode ("refusing the way to PATH: the directory /var/lib is writable by group or others (mode
// 0777)"). Fails like resolve_write_target, with ENOTDIR when the end is not a directory,
// or with ENOENT (of fstatat) when something on the way is missing.
[[nodiscard]] Result<Fd> open_directory_target(const std::string& path,
                                               std::optional<mode_t> missing_mode = std::nullopt,
                                               WayTrust trust = WayTrust::LinksOnly);

}  // namespace trelis
