/*
 * Implements `config set`. config_set takes the editor lock, loads the config and overwrites only
 * the fields whose flags were given. It serializes the result and hands it to publish_file,
 * returning the before and after values with the file outcome. ConfigSet registers the three
 * boolean flags and the dry-run option, builds the journal operation from the given flags and runs
 * config_set on the tool's config path. It turns the outcome into a report listing each given
 * flag's change, or into an error with a line naming the file when the error concerns it.
 */
#include "cmd/config_set_command.hpp"

#include "cmd/command.hpp"
#include "document/document.hpp"

namespace trelis::tool {

Result<ConfigOutcome> config_set(const ConfigSetArgs& args, const std::string& path,
                                 const LockName& lock_name, const LockWait& wait,
                                 const std::optional<JournalOperation>& journal) {
  // The lock lives until this function returns, so the load, the edit and the publish happen with
  // no other editor in between.
  auto lock = EditorLock::acquire(lock_name, wait);
  if (!lock) return std::unexpected(std::move(lock.error()));
  Result<Config> config = load_config(path);
  if (!config) return std::unexpected(std::move(config.error()));

  // before and after start as the same loaded Config, and file stays default until publish_file
  // succeeds.
  ConfigOutcome outcome{*config, *config, {}};
  // Only a given flag overwrites its field; any other field keeps its loaded value, even an empty
  // one.
  if (args.initialized) outcome.after.initialized = args.initialized;
  if (args.sync_trelis_utils) outcome.after.sync_trelis_utils = args.sync_trelis_utils;
  if (args.box_enabled) outcome.after.box_enabled = args.box_enabled;

  Result<std::string> text = serialize_config(outcome.after);
  if (!text) {
    return std::unexpected(std::move(text.error()).context("failed to serialize config data"));
  }
  // keep_unchanged leaves the file as it is when its bytes would not change. dry_run passes
  // straight through, and a journal entry is passed only when `journal` holds one.
  auto written = publish_file(*lock, path, *text, {.keep_unchanged = true, .dry_run = args.dry_run},
                              {{}, "failed to save config to file"}, journal);
  if (!written) return std::unexpected(std::move(written.error()));
  outcome.file = std::move(*written);
  return outcome;
}

namespace {

// `config set`'s flags as the journal records them: each flag's name ("initialized",
// "sync_trelis_utils", "box_enabled") and the value given, in that order.
JournalOperation config_set_operation(const ConfigSetArgs& args) {
  JournalOperation operation;
  operation.kind = JournalOperationKind::ConfigSet;
  auto add = [&](const char* name, const std::optional<bool>& value) {
    // Absent flags add nothing, so `--initialized true --box-enabled false` gives the arguments
    // initialized, true, box_enabled, false.
    if (!value) return;
    operation.arguments.emplace_back(name);
    operation.arguments.emplace_back(*value ? "true" : "false");
  };
  add("initialized", args.initialized);
  add("sync_trelis_utils", args.sync_trelis_utils);
  add("box_enabled", args.box_enabled);
  return operation;
}

// For each flag given, its value before and after, in the file's order.
std::vector<ConfigChange> changes_of(const ConfigSetArgs& args, const ConfigOutcome& outcome) {
  // The members refer into args and outcome and are used only within this call.
  struct Field {
    const char* key;
    const std::optional<bool>& given;
    const std::optional<bool>& before;
    const std::optional<bool>& after;
  };
  const Field fields[] = {
      {"initialized", args.initialized, outcome.before.initialized, outcome.after.initialized},
      {"sync_trelis_utils", args.sync_trelis_utils, outcome.before.sync_trelis_utils,
       outcome.after.sync_trelis_utils},
      {"box_enabled", args.box_enabled, outcome.before.box_enabled, outcome.after.box_enabled},
  };
  std::vector<ConfigChange> changes;
  for (const Field& field : fields) {
    // A given flag is listed even when its value stays the same. For example, setting initialized
    // to true where it already was gives before true, after true.
    if (field.given) changes.push_back({field.key, field.before, field.after});
  }
  return changes;
}

class ConfigSet final : public CommandWith<ConfigSetArgs> {
 public:
  // Each option writes into args_, which is where run reads what the command line gave.
  explicit ConfigSet(Options& options) {
    options.truth("--initialized", args_.initialized, "<INITIALIZED>", kInitializedText);
    options.truth("--sync-trelis-utils", args_.sync_trelis_utils, "<SYNC_TRELIS_UTILS>",
                  kSyncTrelisUtilsText);
    options.truth("--box-enabled", args_.box_enabled, "<BOX_ENABLED>", kBoxEnabledText);
    options.editing(args_.dry_run);
  }

  Report run(const CommandContext& context) override {
    Report report;
    report.dry_run = args_.dry_run;
    auto outcome = config_set(args_, paths::kToolConfig, kConfigLock, context.lock_wait,
                              config_set_operation(args_));
    if (!outcome) {
      // When the error concerns the config file, a line naming that file is shown beside the error
      // chain.
      if (auto line = named_file_line(outcome.error(), "config", "configuration file",
                                      paths::kToolConfig)) {
        report.failure_notes.beside.push_back(*line);
      }
      report.error = std::move(outcome.error());
      return report;
    }
    report.config = outcome->after;
    report.changes = changes_of(args_, *outcome);
    // The exit status comes from dry_run_status, given the dry-run flag and this one file outcome.
    report.exit_status = dry_run_status(args_.dry_run, {outcome->file});
    report.files = std::vector<FileOutcome>{outcome->file};
    return report;
  }
};

}  // namespace

std::unique_ptr<Command> config_set_command(Options& options) {
  return std::make_unique<ConfigSet>(options);
}

}  // namespace trelis::tool
