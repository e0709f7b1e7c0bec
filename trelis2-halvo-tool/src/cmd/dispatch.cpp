#include "cmd/dispatch.hpp"

#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cmd/check_command.hpp"
#include "cmd/command_operation.hpp"
#include "cmd/config_command.hpp"
#include "cmd/failure_report.hpp"
#include "cmd/history_command.hpp"
#include "cmd/merge_command.hpp"
#include "cmd/merge_failure_line.hpp"
#include "cmd/outcome_line.hpp"
#include "cmd/rollback_command.hpp"
#include "cmd/status_command.hpp"
#include "document/document.hpp"
#include "log/syslog_writer.hpp"
#include "sync/sync.hpp"
#include "text/quoting.hpp"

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

// A merge's warning names the place by the document's texts.
void log_warning(const std::string& line) {
  log_message(LogLevel::Warning, escape_control_characters(line));
}

// The exit status of a dry run that found something to change; 0 when nothing would change.
constexpr int kWouldChange = 3;

// The exit status of an editing command that succeeded.
int succeeded(bool dry_run, const std::vector<FileOutcome>& files) {
  if (!dry_run) return 0;
  for (const FileOutcome& file : files) {
    if (file.changed) return kWouldChange;
  }
  return 0;
}

// One line per file when verbose or on a dry run.
void print_files(const std::vector<FileOutcome>& files, bool verbose, bool dry_run,
                 std::ostream& out) {
  if (!verbose && !dry_run) return;
  for (const FileOutcome& file : files) out << file_line(file, dry_run) << '\n';
}

[[nodiscard]] Result<int> run_admin(const ConfigArgs& args, std::ostream& out) {
  if (const auto* get = std::get_if<ConfigGetArgs>(&args.action)) {
    if (auto got = config_get(*get, paths::kToolConfig, out); !got)
      return std::unexpected(std::move(got.error()));
    return 0;
  }
  const auto& set = std::get<ConfigSetArgs>(args.action);
  auto outcome = config_set(set, paths::kToolConfig, kConfigLock, config_set_operation(set));
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  if (set.dry_run) {
    for (const std::string& line : config_value_lines(set, *outcome)) out << line << '\n';
  }
  print_files({outcome->file}, set.verbose, set.dry_run, out);
  out << std::flush;
  return succeeded(set.dry_run, {outcome->file});
}

[[nodiscard]] Result<int> run_admin(const MergeArgs& args, std::ostream& out) {
  log_message(LogLevel::Info, merge_log_line(args));
  auto merged =
      merge_policies(args, paths::kSceneDocument, log_warning, kSceneLock, command_operation());
  if (!merged) return std::unexpected(std::move(merged.error()));
  print_files(merged->files, args.verbose, args.dry_run, out);
  out << merged->diff;
  if (args.verbose && !args.dry_run) out << merge_outcome_line(args) << '\n';
  out << std::flush;
  return succeeded(args.dry_run, merged->files);
}

[[nodiscard]] Result<int> run_admin(const SyncArgs& args, std::ostream& out) {
  Result<SyncOutcome> outcome = sync_scene(args.dry_run, command_operation());
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  print_files(outcome->published.files, args.verbose, args.dry_run, out);
  if (args.verbose || args.dry_run) out << sync_outcome_line(*outcome, args.dry_run) << '\n';
  out << std::flush;
  return succeeded(args.dry_run, outcome->published.files);
}

[[nodiscard]] Result<int> run_admin(const RollbackArgs& args, std::ostream& out) {
  auto outcome = rollback_scene(args, kSceneLock, paths::kSceneDocument);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  if (outcome->in_force) {
    out << "the scene document is already the version of entry " << args.sequence
        << ": nothing to roll back\n"
        << std::flush;
    return 0;
  }
  print_files(outcome->files, args.verbose, args.dry_run, out);
  out << outcome->diff;
  if (args.verbose && !args.dry_run)
    out << "rolled back to the scene document of entry " << args.sequence << '\n';
  out << std::flush;
  return succeeded(args.dry_run, outcome->files);
}

// history and history show: any user may ask; only root may read the journal.
template <class Args, class Command>
int run_reading(const Args& args, Command command, std::ostream& out, std::ostream& err) {
  if (auto shown = command(args, out, kJournalDirectory); !shown)
    return report_failure(shown.error(), err, false, std::nullopt);
  return 0;
}

// Whether the command asked for its detailed output (-v).
bool verbose(const ConfigArgs& args) {
  const auto* set = std::get_if<ConfigSetArgs>(&args.action);
  return set != nullptr && set->verbose;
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
  Result<int> outcome = run_admin(args, out);
  if (!outcome) {
    return report_failure(outcome.error(), err, verbose(args), failure_line(args, outcome.error()));
  }
  return *outcome;
}

}  // namespace

int run_command(const ToolCommand& command, std::ostream& out, std::ostream& err) {
  return std::visit(
      Overloaded{
          [&](const StatusArgs& args) { return run_status(args, out, err); },
          [&](const CheckArgs& args) { return run_check(args, err); },
          [&](const HistoryArgs& args) { return run_reading(args, history_list, out, err); },
          [&](const HistoryShowArgs& args) { return run_reading(args, history_show, out, err); },
          [&](const auto& args) { return run_as_root(args, out, err); },
      },
      command);
}

}  // namespace trelis::tool
