#include "cmd/dispatch.hpp"

#include <ostream>

#include <unistd.h>

#include "cmd/check_command.hpp"
#include "cmd/config_command.hpp"
#include "cmd/failure_report.hpp"
#include "cmd/merge_command.hpp"
#include "cmd/merge_failure_line.hpp"
#include "cmd/outcome_line.hpp"
#include "cmd/status_command.hpp"
#include "document/document.hpp"
#include "log/syslog_writer.hpp"
#include "sync/sync.hpp"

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

[[nodiscard]] Status run_admin(const ConfigArgs& args, std::ostream& out) {
  return std::visit(
      Overloaded{
          [&](const ConfigGetArgs& get) { return config_get(get, paths::kToolConfig, out); },
          [](const ConfigSetArgs& set) { return config_set(set, paths::kToolConfig, kConfigLock); },
      },
      args.action);
}

[[nodiscard]] Status run_admin(const MergeArgs& args, std::ostream& out) {
  log_message(LogLevel::Info, merge_log_line(args));
  if (auto merged = merge_policies(args, paths::kSceneDocument, log_warning, kSceneLock); !merged) {
    return merged;
  }
  if (args.verbose) out << merge_outcome_line(args) << '\n' << std::flush;
  return {};
}

[[nodiscard]] Status run_admin(const SyncArgs& args, std::ostream& out) {
  Result<SyncOutcome> outcome = sync_scene();
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  if (args.verbose) out << sync_outcome_line(*outcome) << '\n' << std::flush;
  return {};
}

// Whether the command asked for its detailed output (-v).
bool verbose(const ConfigArgs&) {
  return false;
}
template <class Args>
bool verbose(const Args& args) {
  return args.verbose;
}

// What -v adds to the report of a failure: for merge, the document given with -a that failed.
std::optional<std::string> failure_line(const MergeArgs& args, const Error& error) {
  return merge_failure_line(args, error);
}
template <class Args>
std::optional<std::string> failure_line(const Args&, const Error&) {
  return std::nullopt;
}

// config, merge and sync: root only; a failure is logged and printed.
template <class Args>
int run_as_root(const Args& args, std::ostream& out, std::ostream& err) {
  if (::geteuid() != 0) {
    err << "trelis2-halvo-tool: this command must be run as root\n" << std::flush;
    return 1;
  }
  Status outcome = run_admin(args, out);
  if (!outcome) {
    return report_failure(outcome.error(), err, verbose(args), failure_line(args, outcome.error()));
  }
  return 0;
}

}  // namespace

int run_command(const ToolCommand& command, std::ostream& out, std::ostream& err) {
  return std::visit(Overloaded{
                        [&](const StatusArgs& args) { return run_status(args, out, err); },
                        [&](const CheckArgs& args) { return run_check(args, err); },
                        [&](const auto& args) { return run_as_root(args, out, err); },
                    },
                    command);
}

}  // namespace trelis::tool
