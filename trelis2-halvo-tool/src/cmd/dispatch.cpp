#include "cmd/dispatch.hpp"

#include <ostream>

#include "cmd/config_command.hpp"
#include "cmd/merge_command.hpp"
#include "cmd/sync_command.hpp"
#include "log/syslog_writer.hpp"
#include "policy/scene_paths.hpp"

namespace trelis::tool {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Deduced without the guide only from C++20 compilers that implement aggregate deduction
// (clang 16, which builds the fuzz targets, does not).
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

void log_warning(const std::string& line) {
  log_message(LogLevel::Warning, line);
}

[[nodiscard]] Status run_config(const ConfigArgs& args, std::ostream& out) {
  return std::visit(
      Overloaded{
          [&](const ConfigGetArgs& get) { return config_get(get, paths::kToolConfig, out); },
          [](const ConfigSetArgs& set) { return config_set(set, paths::kToolConfig, kConfigLock); },
      },
      args.action);
}

[[nodiscard]] Status run_merge(const MergeArgs& args) {
  log_message(LogLevel::Info, merge_log_line(args));
  return merge_policies(args, paths::kSceneDocument, log_warning, kSceneLock);
}

}  // namespace

Status run_command(const ToolCommand& command, std::ostream& out) {
  return std::visit(Overloaded{
                        [&](const ConfigArgs& args) { return run_config(args, out); },
                        [](const MergeArgs& args) { return run_merge(args); },
                        [](const SyncArgs&) { return sync_scene(); },
                    },
                    command);
}

}  // namespace trelis::tool
