// The parsed command line of the program: nothing, or one of its three commands.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace trelis::tool {

// `config get`: each flag is true when it was given.
struct ConfigGetArgs {
  bool initialized = false;
  bool sync_trelis_utils = false;
  bool box_enabled = false;
};

// `config set`: each field is absent unless its option was given.
struct ConfigSetArgs {
  std::optional<bool> initialized;
  std::optional<bool> sync_trelis_utils;
  std::optional<bool> box_enabled;
};

using ConfigAction = std::variant<ConfigGetArgs, ConfigSetArgs>;

struct ConfigArgs {
  ConfigAction action;
};

struct MergeArgs {
  std::string base_on;
  std::vector<std::string> to_add;  // in command-line order
  std::string output;
};

struct SyncAll {};

struct PathArgs {
  std::string file_path;
};

using SyncTarget = std::variant<SyncAll, PathArgs>;

struct SyncArgs {
  SyncTarget target;
};

using ToolCommand = std::variant<ConfigArgs, MergeArgs, SyncArgs>;

struct Cli {
  std::optional<ToolCommand> command;  // absent when the program was started without one
};

}  // namespace trelis::tool
