// The `rollback` command: the scene document of a journal entry published again, as a change of
// its own.
#include "cmd/command.hpp"
#include "cmd/document_diff.hpp"
#include "cmd/journal_entries.hpp"
#include "compiler/compiler.hpp"
#include "document/document.hpp"

namespace trelis::tool {
namespace {

// A rollback deploys in full: nothing in the restored document is marked as changed.
constexpr std::uint32_t kFullDeployment = 2;

// Worded as sync is: a failed deployment is the specified chain alone, the call beside it.
constexpr PublishWording kRollbackWording{"refusing to roll back the scene: ",
                                          "failed to serialize json data",
                                          "failed to save json data",
                                          "failed to save policy data",
                                          {},
                                          InitCompileFailure::LoggedKind};

struct RollbackArgs {
  std::optional<std::uint64_t> sequence;
  bool dry_run = false;  // write nothing; show how the document would change
};

// The scene document of entry `sequence`, checked against its hash.
Result<std::string> kept_document(std::uint64_t sequence) {
  auto reader = existing_journal(kJournalDirectory);
  if (!reader) return std::unexpected(std::move(reader.error()));
  auto entry = find_entry(*reader, sequence);
  if (!entry) return std::unexpected(std::move(entry.error()));
  return version_after(*reader, *entry);
}

// Reads entry `sequence` of the journal (no lock) and its scene document, checked against its
// hash; refuses it when it holds text that would break the policy text or a name the library
// would refuse (policy_text_findings). Then, holding the scene lock (waited for as `wait` says),
// publishes those bytes as the scene document exactly as they were: compiled, the plug-in
// policies merged, deployed in full (or compiled for the next start), journalled as a rollback
// of the entry. When the scene document already holds those bytes, does nothing and says so. A
// dry run writes nothing and shows the diff. Fails when the journal cannot be read, holds no such
// entry or no kept version of it, the version changed on disk, or as the publication fails (the
// call that failed beside the chain).
class Rollback final : public CommandWith<RollbackArgs> {
 public:
  explicit Rollback(Options& options) {
    options.sequence("SEQ", args_.sequence, true);
    options.editing(args_.dry_run);
  }

  Report run(const CommandContext& context) override {
    Report report;
    report.dry_run = args_.dry_run;
    FailedCall failed;
    if (auto rolled = roll_back(context.lock_wait, report, failed); !rolled) {
      if (failed.code) {
        report.failure_notes.beside.push_back("rollback: " + failed.call + " returned " +
                                              std::to_string(*failed.code));
      }
      report.error = std::move(rolled.error());
    }
    return report;
  }

 private:
  Status roll_back(const LockWait& wait, Report& report, FailedCall& failed) const {
    const std::uint64_t sequence = args_.sequence.value_or(0);
    const std::string refusal = "refusing to roll back to entry " + std::to_string(sequence);
    auto bytes = kept_document(sequence);
    if (!bytes) return std::unexpected(std::move(bytes.error()).context(refusal));
    auto policy = parse_policy(*bytes);
    if (!policy) return std::unexpected(std::move(policy.error()).context(refusal));
    if (auto findings = policy_text_findings(*policy); !findings.empty())
      return std::unexpected(Error::text(findings.front().message).context(refusal));

    auto held = EditorLock::acquire(kSceneLock, wait);
    if (!held) return std::unexpected(std::move(held.error()));
    auto current = read_regular_file(paths::kSceneDocument);
    if (current && *current == *bytes) {
      report.notes.push_back({"the scene document is already the version of entry " +
                              std::to_string(sequence) + ": nothing to roll back"});
      return {};
    }
    Publication rollback =
        commit_of(paths::kSceneDocument, *policy, kFullDeployment,
                  JournalOperation{JournalOperationKind::Rollback, "rollback", {}, sequence});
    rollback.document_bytes = *bytes;
    rollback.wording = &kRollbackWording;
    rollback.mode = {.keep_unchanged = true, .dry_run = args_.dry_run};
    rollback.failed_call = &failed;
    auto published = publish(*held, rollback);
    if (!published) return std::unexpected(std::move(published.error()));
    // The scene document's diff: the policy text follows from it.
    if (args_.dry_run) report.diff = dry_run_diff(published->files.front());
    report.exit_status = dry_run_status(args_.dry_run, published->files);
    report.deployment = published->deployment;
    report.files = std::move(published->files);
    if (!args_.dry_run) {
      report.notes.push_back(
          {"rolled back to the scene document of entry " + std::to_string(sequence), true});
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<Command> rollback_command(Options& options) {
  return std::make_unique<Rollback>(options);
}

}  // namespace trelis::tool
