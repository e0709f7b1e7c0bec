// The `config set` command: changing the flags of the program's configuration file.
#pragma once

#include <optional>
#include <string>

#include "cmd/config.hpp"
#include "error/error.hpp"
#include "journal/journal.hpp"
#include "sync/sync.hpp"

namespace trelis::tool {

// `config set`: each field is absent unless its option was given.
struct ConfigSetArgs {
  std::optional<bool> initialized;
  std::optional<bool> sync_trelis_utils;
  std::optional<bool> box_enabled;
  bool dry_run = false;  // write nothing; say what would change
};

// What a `config set` did, or on a dry run would do.
struct ConfigOutcome {
  Config before;
  Config after;
  FileOutcome file;  // on a dry run that would change it, with the bytes compared
};

// Sets the given fields and replaces the file atomically in the written form (publish_file: left
// untouched when its bytes would not change; nothing written on a dry run), holding `lock`
// (kConfigLock for the system's file; waited for as `wait` says) from loading to saving, so no
// concurrent change is lost. Fails as load_config, with the lock's error, or with "failed to
// serialize config data" / "failed to save config to file". A change is journalled as `journal`
// when given (the system's file; see publish_file).
[[nodiscard]] Result<ConfigOutcome> config_set(
    const ConfigSetArgs& args, const std::string& path, const LockName& lock,
    const LockWait& wait = {}, const std::optional<JournalOperation>& journal = std::nullopt);

}  // namespace trelis::tool
