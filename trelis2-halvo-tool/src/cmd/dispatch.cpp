#include "cmd/dispatch.hpp"

#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cmd/check_command.hpp"
#include "cmd/command_json.hpp"
#include "cmd/command_operation.hpp"
#include "cmd/config_command.hpp"
#include "cmd/document_diff.hpp"
#include "cmd/failure_report.hpp"
#include "cmd/history_command.hpp"
#include "cmd/lock_wait_notice.hpp"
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

// Each run_admin fills `report` with what --json shows and prints its text only without --json.
[[nodiscard]] Result<int> run_admin(const ConfigArgs& args, const LockWait&, std::ostream& out,
                                    std::ostream&, CommandReport& report) {
  if (const auto* get = std::get_if<ConfigGetArgs>(&args.action)) {
    if (get->json) {
      Result<Config> config = load_config(paths::kToolConfig);
      if (!config) return std::unexpected(std::move(config.error()));
      report.config = *config;
      return 0;
    }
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

[[nodiscard]] Result<int> run_admin(const MergeArgs& args, const LockWait& wait, std::ostream& out,
                                    std::ostream& err, CommandReport& report) {
  log_message(LogLevel::Info, merge_log_line(args));
  report.dry_run = args.dry_run;
  // Every warning about a document given with -a, on standard error at once, whatever else the
  // merge prints.
  auto tell = [&err, &report](const std::string& line) {
    err << line << '\n' << std::flush;
    report.warnings.push_back(line);
  };
  auto merged = merge_policies(args, paths::kSceneDocument, log_warning, kSceneLock, tell, wait,
                               command_operation());
  if (!merged) return std::unexpected(std::move(merged.error()));
  report.files = merged->files;
  if (args.dry_run) report.diff = merged->diff;
  if (args.json) return succeeded(args.dry_run, merged->files);
  print_files(merged->files, args.verbose, args.dry_run, out);
  out << merged->diff;
  if (args.verbose && !args.dry_run) out << merge_outcome_line(args) << '\n';
  out << std::flush;
  return succeeded(args.dry_run, merged->files);
}

[[nodiscard]] Result<int> run_admin(const SyncArgs& args, const LockWait& wait, std::ostream& out,
                                    std::ostream&, CommandReport& report) {
  report.dry_run = args.dry_run;
  Result<SyncOutcome> outcome = sync_scene(args.dry_run, command_operation(), wait);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  // A dry run that would change the policy text shows how, after the lines above.
  const std::string diff =
      args.dry_run ? unified_diff(outcome->text_before, outcome->text_after, paths::kPolicyText)
                   : std::string();
  report.files = outcome->published.files;
  if (outcome->scene_document) report.deployment = outcome->published.deployment;
  if (args.dry_run) report.diff = diff;
  if (args.json) return succeeded(args.dry_run, outcome->published.files);
  print_files(outcome->published.files, args.verbose, args.dry_run, out);
  if (args.verbose || args.dry_run) out << sync_outcome_line(*outcome, args.dry_run) << '\n';
  out << diff << std::flush;
  return succeeded(args.dry_run, outcome->published.files);
}

[[nodiscard]] Result<int> run_admin(const RollbackArgs& args, const LockWait&, std::ostream& out,
                                    std::ostream&, CommandReport& report) {
  report.dry_run = args.dry_run;
  auto outcome = rollback_scene(args, kSceneLock, paths::kSceneDocument);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  if (outcome->in_force) {
    out << "the scene document is already the version of entry " << args.sequence
        << ": nothing to roll back\n"
        << std::flush;
    return 0;
  }
  report.files = outcome->files;
  if (args.dry_run) report.diff = outcome->diff;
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

// Whether the command asked for one JSON object (--json), and its name there.
bool json(const ConfigArgs& args) {
  const auto* get = std::get_if<ConfigGetArgs>(&args.action);
  return get != nullptr && get->json;
}
template <class Args>
bool json(const Args& args) {
  return args.json;
}
bool json(const RollbackArgs&) {
  return false;
}
std::string command_name(const ConfigArgs& args) {
  return std::holds_alternative<ConfigGetArgs>(args.action) ? "config get" : "config set";
}
std::string command_name(const MergeArgs&) {
  return "merge";
}
std::string command_name(const SyncArgs&) {
  return "sync";
}
std::string command_name(const RollbackArgs&) {
  return "rollback";
}

// How long the command waits for the scene lock (--wait); config takes no scene lock.
std::optional<int> wait_seconds(const ConfigArgs&) {
  return std::nullopt;
}
std::optional<int> wait_seconds(const RollbackArgs&) {
  return std::nullopt;
}
template <class Args>
std::optional<int> wait_seconds(const Args& args) {
  return args.wait_seconds;
}

// What -v adds to the report of a failure: for merge, the document given with -a that failed.
std::optional<std::string> failure_line(const MergeArgs&, const Error& error) {
  return merge_failure_line(error);
}
template <class Args>
std::optional<std::string> failure_line(const Args&, const Error&) {
  return std::nullopt;
}

// The line after a failure's chain that names the file the command could not read: the scene
// document of sync, the configuration file of config (their chains, fixed as they are, do not).
std::optional<std::string> failure_file_line(const SyncArgs&, const Error& error) {
  return named_file_line(error, "sync", "scene document", paths::kSceneDocument);
}
std::optional<std::string> failure_file_line(const ConfigArgs&, const Error& error) {
  return named_file_line(error, "config", "configuration file", paths::kToolConfig);
}
template <class Args>
std::optional<std::string> failure_file_line(const Args&, const Error&) {
  return std::nullopt;
}

// config, merge and sync: root only; a failure is logged and printed (on standard error, as
// ever, and with --json also in the object on standard output).
template <class Args>
int run_as_root(const Args& args, std::ostream& out, std::ostream& err) {
  CommandReport report{command_name(args)};
  int status = 0;
  if (::geteuid() != 0) {
    err << "trelis2-halvo-tool: this command must be run as root\n" << std::flush;
    report.error = "this command must be run as root";
    status = 1;
  } else {
    LockWaitNotice lock_wait(wait_seconds(args), err);
    if (Result<int> outcome = run_admin(args, lock_wait.wait(), out, err, report); outcome) {
      status = *outcome;
    } else {
      report.error = outcome.error().joined();
      status = lock_wait.after_failure(report_failure(outcome.error(), err, verbose(args),
                                                      failure_line(args, outcome.error()),
                                                      failure_file_line(args, outcome.error())));
    }
  }
  if (json(args)) {
    report.exit_status = status;
    out << command_json(report) << std::flush;
  }
  return status;
}

}  // namespace

int run_command(const ToolCommand& command, std::ostream& out, std::ostream& err) {
  return std::visit(
      Overloaded{
          [&](const StatusArgs& args) { return run_status(args, out, err); },
          [&](const CheckArgs& args) { return run_check(args, out, err); },
          [&](const HistoryArgs& args) { return run_reading(args, history_list, out, err); },
          [&](const HistoryShowArgs& args) { return run_reading(args, history_show, out, err); },
          [&](const auto& args) { return run_as_root(args, out, err); },
      },
      command);
}

}  // namespace trelis::tool
