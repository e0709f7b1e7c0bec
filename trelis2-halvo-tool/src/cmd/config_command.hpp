// The `config` command: reading and changing the flags of the configuration file.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "cmd/config.hpp"
#include "cmd/tool_command.hpp"
#include "error/error.hpp"
#include "journal/entry.hpp"
#include "sync/sync.hpp"

namespace trelis::tool {

// Reads the configuration file at `path`. Contexts: "failed to load config from file" on the
// I/O error, "falied to deserialize config data" on the JSON error, each naming `path` as its
// path field (Error::names).
[[nodiscard]] Result<Config> load_config(const std::string& path);

// Prints on `out` "true" or "false" (no newline) for the first flag given, in the order
// initialized, sync_trelis_utils, box_enabled; prints nothing when none is given. Fails only
// as load_config.
[[nodiscard]] Status config_get(const ConfigGetArgs& args, const std::string& path,
                                std::ostream& out);

// What a `config set` did, or on a dry run would do.
struct ConfigOutcome {
  Config before;
  Config after;
  FileOutcome file;
};

// Sets the given fields and replaces the file atomically in the written form (publish_file: left
// untouched when its bytes would not change; nothing written on a dry run), holding `lock`
// (kConfigLock for the system's file) from loading to saving, so no concurrent change is lost.
// Fails as load_config, with the lock's error, or with "failed to serialize config data" /
// "failed to save config to file". A change is journalled as `journal` when given (the system's
// file; see publish_file).
[[nodiscard]] Result<ConfigOutcome> config_set(
    const ConfigSetArgs& args, const std::string& path, const LockName& lock,
    const std::optional<JournalOperation>& journal = std::nullopt);

}  // namespace trelis::tool
