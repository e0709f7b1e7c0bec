#include "cmd/sync_command.hpp"

#include "cmd/command.hpp"
#include "cmd/command_operation.hpp"
#include "cmd/document_diff.hpp"
#include "document/document.hpp"

namespace trelis::tool {
namespace {

constexpr const char* kSyncAllText = "同步所有策略";
constexpr const char* kSyncPathText = "同步指定策略";

// For example "sync: deployed the policy in full", or on a dry run "sync: would deploy the
// policy in full".
std::string outcome_line(const SyncOutcome& outcome, bool dry_run) {
  if (!outcome.scene_document) {
    return std::string("sync: nothing to do: there is no scene document ") + paths::kSceneDocument;
  }
  const std::string verb = dry_run ? "would " : "";
  if (outcome.published.deployment == Deployment::Full) {
    return "sync: " + verb + (dry_run ? "deploy" : "deployed") + " the policy in full";
  }
  return "sync: " + verb + (dry_run ? "compile" : "compiled") +
         " the policy for the next start: the framework is not active";
}

class Sync final : public CommandWith<SyncArgs> {
 public:
  // CLI11 has no short flags for subcommands: `-a` and `-p` are options of `sync` that stand for
  // `all` and `path`. The other options are accepted before and after the subcommand.
  explicit Sync(Options& options)
      : all_flag_(options.flag("-a", kSyncAllText)),
        path_flag_(options.text("-p", path_flag_value_, "<FILE_PATH>", kSyncPathText)),
        all_(options.subcommand("all", kSyncAllText)),
        path_(options.subcommand("path", kSyncPathText)) {
    path_.positional("FILE_PATH", path_value_, "策略文件路径", true);
    for (Options* command : {&options, &all_, &path_}) command->editing(args_.dry_run);
    options.help_subcommand();
    options.check_after_parse([this] { return choose_form(); });
  }

  Report run(const CommandContext& context) override {
    Report report;
    report.dry_run = args_.dry_run;
    FailedCall failed;
    Result<SyncOutcome> outcome =
        sync_scene(args_.dry_run, command_operation(), context.lock_wait, &failed);
    if (!outcome) {
      // The chain is the specified one: the file and the call beside it.
      if (auto line =
              named_file_line(outcome.error(), "sync", "scene document", paths::kSceneDocument)) {
        report.failure_notes.beside.push_back(*line);
      }
      if (failed.code) {
        report.failure_notes.beside.push_back("sync: " + failed.call + " returned " +
                                              std::to_string(*failed.code));
      }
      report.error = std::move(outcome.error());
      return report;
    }
    const std::vector<FileOutcome>& files = outcome->published.files;
    if (outcome->scene_document) report.deployment = outcome->published.deployment;
    // A dry run that would change the policy text shows how, after the lines above.
    if (args_.dry_run) report.diff = files.empty() ? "" : dry_run_diff(files.front());
    report.exit_status = dry_run_status(args_.dry_run, files);
    report.notes.push_back({outcome_line(*outcome, args_.dry_run), !args_.dry_run});
    report.files = files;
    return report;
  }

 private:
  // The form given: exactly one of -a, -p, all and path; none shows sync's help.
  std::optional<UsageProblem> choose_form() {
    const int forms =
        int{all_flag_()} + int{path_flag_()} + int{all_.chosen()} + int{path_.chosen()};
    if (forms > 1) return UsageProblem{"only one of -a, -p, all and path can be given"};
    if (all_flag_() || all_.chosen()) {
      args_.target = SyncAll{};
    } else if (path_flag_()) {
      args_.target = PathArgs{path_flag_value_};
    } else if (path_.chosen()) {
      args_.target = PathArgs{path_value_};
    } else {
      return UsageProblem{};
    }
    return std::nullopt;
  }

  std::string path_flag_value_;
  std::string path_value_;
  Given all_flag_;
  Given path_flag_;
  Options all_;
  Options path_;
};

}  // namespace

std::unique_ptr<Command> sync_command(Options& options) {
  return std::make_unique<Sync>(options);
}

}  // namespace trelis::tool
