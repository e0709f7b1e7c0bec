// The `sync` command: the box scene document compiled into its policy text and brought into
// force, in one of its forms: `all` (or -a), `path FILE_PATH` (or -p FILE_PATH).
#pragma once

#include <string>
#include <variant>

namespace trelis::tool {

struct SyncAll {};

struct PathArgs {
  std::string file_path;  // accepted, not used
};

using SyncTarget = std::variant<SyncAll, PathArgs>;

struct SyncArgs {
  SyncTarget target;
  bool dry_run = false;  // write and deploy nothing; say what would be done
};

}  // namespace trelis::tool
