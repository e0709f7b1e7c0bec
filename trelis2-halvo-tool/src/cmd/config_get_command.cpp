/*
 * Implements `config get`. config_get loads the file and picks the value of one flag. The
 * ConfigGet command declares the three flags and JSON output, runs config_get on the system's
 * configuration path, and carries either the result or the error in a Report.
 */
#include "cmd/config_get_command.hpp"

#include "cmd/command.hpp"
#include "document/document.hpp"

namespace trelis::tool {

Result<ConfigGot> config_get(const ConfigGetArgs& args, const std::string& path) {
  Result<Config> config = load_config(path);
  if (!config) return std::unexpected(std::move(config.error()));
  ConfigGot got{*config, std::nullopt};
  const std::optional<bool>* picked = nullptr;
  if (args.initialized) {
    picked = &config->initialized;
  } else if (args.sync_trelis_utils) {
    picked = &config->sync_trelis_utils;
  } else if (args.box_enabled) {
    picked = &config->box_enabled;
  }
  // A flag that is not set reads as false. With no flag given, value stays empty while config is
  // still reported.
  if (picked != nullptr) got.value = picked->value_or(false);
  return got;
}

namespace {

class ConfigGet final : public CommandWith<ConfigGetArgs> {
 public:
  // The options bind to args_'s fields, so they must be declared before run reads args_.
  explicit ConfigGet(Options& options) {
    options.flag("--initialized", args_.initialized, kInitializedText);
    options.flag("--sync-trelis-utils", args_.sync_trelis_utils, kSyncTrelisUtilsText);
    options.flag("--box-enabled", args_.box_enabled, kBoxEnabledText);
    options.json();
  }

  Report run(const CommandContext&) override {
    Report report;
    Result<ConfigGot> got = config_get(args_, paths::kToolConfig);
    if (!got) {
      // On failure a note naming the configuration file is added, but only when named_file_line
      // returns one.
      if (auto line =
              named_file_line(got.error(), "config", "configuration file", paths::kToolConfig)) {
        report.failure_notes.beside.push_back(*line);
      }
      report.error = std::move(got.error());
      return report;
    }
    report.config = got->config;
    report.value = got->value;
    return report;
  }
};

}  // namespace

std::unique_ptr<Command> config_get_command(Options& options) {
  return std::make_unique<ConfigGet>(options);
}

}  // namespace trelis::tool
