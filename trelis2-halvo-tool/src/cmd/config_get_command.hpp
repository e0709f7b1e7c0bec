// The `config get` command: one flag of the program's configuration file.
#pragma once

#include <optional>
#include <string>

#include "cmd/config.hpp"
#include "error/error.hpp"

namespace trelis::tool {

// `config get`: each flag is true when it was given.
struct ConfigGetArgs {
  bool initialized = false;
  bool sync_trelis_utils = false;
  bool box_enabled = false;
};

// What `config get` found: the file's flags, and the value of the first flag given, in the order
// initialized, sync_trelis_utils, box_enabled (a flag that is not set is false); none when no
// flag was given.
struct ConfigGot {
  Config config;
  std::optional<bool> value;
};

// Reads the configuration file at `path` and picks the value asked for. Fails only as
// load_config.
[[nodiscard]] Result<ConfigGot> config_get(const ConfigGetArgs& args, const std::string& path);

}  // namespace trelis::tool
