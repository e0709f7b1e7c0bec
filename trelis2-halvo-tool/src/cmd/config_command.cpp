/*
 * Reads, prints and rewrites the configuration file. load_config reads and parses it, adding a
 * context that names the path. config_get prints one flag from it. config_set holds the editor
 * lock while it loads, merges the given flags, serializes the result and publishes it.
 */
#include "cmd/config_command.hpp"

#include <ostream>

#include "io/file_io.hpp"
#include "sync/sync.hpp"

namespace trelis::tool {

Result<Config> load_config(const std::string& path) {
  Result<std::string> bytes = read_file(path);
  if (!bytes) {
    return std::unexpected(
        std::move(bytes.error()).context("failed to load config from file", path));
  }
  Result<Config> config = parse_config(*bytes);
  if (!config) {
    // Spelled as the administrators' scripts and logs know it.
    return std::unexpected(
        std::move(config.error()).context("falied to deserialize config data", path));
  }
  return config;
}

Status config_get(const ConfigGetArgs& args, const std::string& path, std::ostream& out) {
  Result<Config> config = load_config(path);
  if (!config) return std::unexpected(std::move(config.error()));

  // Picks from the flags in the fixed order initialized, sync_trelis_utils, box_enabled. The
  // pointer points into `config`, so it is only used while `config` lives.
  const std::optional<bool>* picked = nullptr;
  if (args.initialized) {
    picked = &config->initialized;
  } else if (args.sync_trelis_utils) {
    picked = &config->sync_trelis_utils;
  } else if (args.box_enabled) {
    picked = &config->box_enabled;
  }
  // A flag that is not set prints as "false". The flush without a newline makes the bare word
  // reach the output at once.
  if (picked != nullptr) out << (picked->value_or(false) ? "true" : "false") << std::flush;
  return {};
}

Result<ConfigOutcome> config_set(const ConfigSetArgs& args, const std::string& path,
                                 const LockName& lock_name,
                                 const std::optional<JournalOperation>& journal) {
  // The lock is taken before loading, so no other editor can change the file between this read and
  // the publish below.
  auto lock = EditorLock::acquire(lock_name);
  if (!lock) return std::unexpected(std::move(lock.error()));
  Result<Config> config = load_config(path);
  if (!config) return std::unexpected(std::move(config.error()));

  // before and after both start as the loaded config. `file` is filled only once publishing
  // succeeds.
  ConfigOutcome outcome{*config, *config, {}};
  // Only options that were given overwrite fields. A given false still counts, because the
  // optional is engaged.
  if (args.initialized) outcome.after.initialized = args.initialized;
  if (args.sync_trelis_utils) outcome.after.sync_trelis_utils = args.sync_trelis_utils;
  if (args.box_enabled) outcome.after.box_enabled = args.box_enabled;

  Result<std::string> text = serialize_config(outcome.after);
  if (!text) {
    return std::unexpected(std::move(text.error()).context("failed to serialize config data"));
  }
  // keep_unchanged leaves the file untouched when the new bytes equal the old ones. On a dry run
  // nothing is written, and a failed write gets the "failed to save config to file" context.
  auto written = publish_file(*lock, path, *text, {.keep_unchanged = true, .dry_run = args.dry_run},
                              {{}, "failed to save config to file"}, journal);
  if (!written) return std::unexpected(std::move(written.error()));
  outcome.file = std::move(*written);
  return outcome;
}

}  // namespace trelis::tool
