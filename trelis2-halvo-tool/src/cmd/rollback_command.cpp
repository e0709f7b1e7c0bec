#include "cmd/rollback_command.hpp"

#include "cmd/document_diff.hpp"
#include "cmd/history_command.hpp"
#include "compiler/policy_text_findings.hpp"
#include "document/policy_json.hpp"
#include "io/file_io.hpp"

namespace trelis::tool {
namespace {

// A rollback deploys in full: nothing in the restored document is marked as changed.
constexpr std::uint32_t kFullDeployment = 2;

constexpr PublishWording kRollbackWording{"refusing to roll back the scene: ",
                                          "failed to serialize json data",
                                          "failed to save json data",
                                          "failed to save policy data",
                                          "failed to sync policy",
                                          InitCompileFailure::LoggedKind};

// The scene document of entry `sequence`, checked against its hash.
Result<std::string> kept_document(std::uint64_t sequence, const std::string& journal_directory) {
  auto reader = open_journal(journal_directory);
  if (!reader) return std::unexpected(std::move(reader.error()));
  if (!*reader) return std::unexpected(Error::text("there is no journal yet"));
  auto entry = journal_entry(**reader, sequence);
  if (!entry) return std::unexpected(std::move(entry.error()));
  if (!entry->scene.after) {
    return std::unexpected(Error::text("entry " + std::to_string(sequence) +
                                       " holds no version of the scene document"));
  }
  return (*reader)->scene_document(*entry->scene.after);
}

}  // namespace

Result<RollbackOutcome> rollback_scene(const RollbackArgs& args, const LockName& lock,
                                       const std::string& scene_path,
                                       const std::string& journal_directory) {
  const std::string refusal = "refusing to roll back to entry " + std::to_string(args.sequence);
  auto bytes = kept_document(args.sequence, journal_directory);
  if (!bytes) return std::unexpected(std::move(bytes.error()).context(refusal));
  auto policy = parse_policy(*bytes);
  if (!policy) return std::unexpected(std::move(policy.error()).context(refusal));
  if (auto findings = policy_text_findings(*policy); !findings.empty())
    return std::unexpected(Error::text(findings.front().message).context(refusal));

  auto held = EditorLock::acquire(lock);
  if (!held) return std::unexpected(std::move(held.error()));
  RollbackOutcome outcome;
  auto current = read_regular_file(scene_path);
  if (current && *current == *bytes) {
    outcome.in_force = true;
    return outcome;
  }

  Publication rollback =
      commit_of(scene_path, *policy, kFullDeployment,
                JournalOperation{JournalOperationKind::Rollback, "rollback", {}, args.sequence});
  rollback.document_bytes = *bytes;
  rollback.wording = &kRollbackWording;
  rollback.mode = {.keep_unchanged = true, .dry_run = args.dry_run};
  auto published = publish(*held, rollback);
  if (!published) return std::unexpected(std::move(published.error()));
  outcome.files = std::move(published->files);
  outcome.deployment = published->deployment;
  if (args.dry_run) outcome.diff = unified_diff(current ? *current : "", *bytes, scene_path);
  return outcome;
}

}  // namespace trelis::tool
