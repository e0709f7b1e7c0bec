// The one routine that writes the scene files: the scene document and its policy text, put in
// place together, then the plug-in policy merge and the deployment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/policy.hpp"
#include "document/scene_paths.hpp"
#include "error/error.hpp"
#include "journal/entry.hpp"
#include "sync/deployment.hpp"
#include "sync/editor_lock.hpp"
#include "sync/file_staging.hpp"

namespace trelis {

// How a publication reports its failures: the context each step's error gets (empty: none), as
// callers and logs know them.
struct PublishWording {
  std::string_view refusal;             // in front of a finding of unsafe text
  std::string_view serialize_document;  // the document cannot be written as JSON
  std::string_view save_document;       // the document's file cannot be written or put in place
  std::string_view save_policy_text;    // the policy text's file likewise
  std::string_view deploy;              // the deployment failed
  InitCompileFailure init_failure;      // how a failed compile for the next start is reported
};

// A library edit's commit.
inline constexpr PublishWording kCommitWording{
    "refusing to commit the scene: ", "failed to serialize json data",
    "failed to save json data",       "failed to save policy data",
    "failed to sync policy",          InitCompileFailure::PlainText};
// The program's sync of the stored scene document.
inline constexpr PublishWording kSyncWording{"refusing to compile the scene: ", {}, {}, {}, {},
                                             InitCompileFailure::LoggedKind};
// The program's merge, which writes the scene document alone.
inline constexpr PublishWording kMergeWording{
    {}, "failed to serialize merged policy", "failed to save merged policy", {},
    {}, InitCompileFailure::LoggedKind};

// What one publication writes and brings into force.
struct Publication {
  // The document to save at `document_path` (the scene document), when there is one.
  const Policy* document = nullptr;
  // The bytes to save for it instead of its serialization, when they are to be kept exactly (a
  // rollback to a kept version; `document` is then what they parse to).
  std::optional<std::string_view> document_bytes;
  std::string document_path;
  // The document to compile into the policy text at `text_path`, when it is to be written.
  const Policy* compiled = nullptr;
  // Where `compiled` was read from when it is not written (a sync of the scene document): the
  // journal records that file's hash as the scene compiled.
  std::optional<std::string> compiled_from;
  std::string text_path = paths::kPolicyText;
  // The scene whose plug-in policies the plug-in manager merges afterwards, when one is named.
  std::optional<std::string> merge_scene;
  // The sync mode the deployment is chosen for (choose_deployment); none: no deployment.
  std::optional<std::uint32_t> sync;
  const PublishWording* wording = &kCommitWording;
  PublishMode mode;
  // What was asked, journalled in the system's journal (kJournalDirectory); none: not journalled
  // (a publication of a test's files).
  std::optional<JournalOperation> journal;
  // Where the interpreter or plug-in manager call that failed is told, when the caller asks.
  FailedCall* failed_call = nullptr;
};

// A library edit's commit of `document` to `path` with `sync` (1 save only, 2 full, anything else
// automatic): the document saved and compiled, the scene's plug-in policies merged, the
// deployment chosen for `sync`, failures worded as kCommitWording.
Publication commit_of(const std::string& path, const Policy& document, std::uint32_t sync,
                      std::optional<JournalOperation> journal = std::nullopt);

// What a publication did.
struct Published {
  // The deployment run, or on a dry run the one that would run.
  Deployment deployment = Deployment::None;
  // The document, then the policy text, as far as the publication has them; on a dry run each
  // that would change with the bytes compared.
  std::vector<FileOutcome> files;
};

// Publishes with the scene lock held (`held`), in this order: refuses a compiled document
// holding text that would break the policy text; stages the document and the policy text
// (stage_file: the stale temporary files of each removed, each written to a temporary file
// beside it, or left untouched when unchanged and the mode keeps unchanged files); puts both in
// place; has the plug-in manager merge the plug-in policies; deploys as choose_deployment decides
// for the sync mode, reading the framework status once. Both files are written before either is
// replaced, so a failure to write them (a full disk, a read-only file system) leaves both as they
// were; a process killed part way leaves each file whole, old or new. A dry run stops before
// writing, with what would change and the deployment that would run. Fails at the first failing
// step with that step's chain under the wording's context; what was written before stays
// written. When the publication names its journal operation and is not a dry run, the change is
// journalled (JournalWriter::record, the scene document's hashes and versions taken while it is
// staged) once the files are in place and the deployment has ended, when it changed a byte or
// deployed (or tried to); a journal that cannot be written changes nothing of the result. The
// interpreter or plug-in manager call that failed, with what it returned, is told in
// `failed_call` when the publication gives one.
[[nodiscard]] Result<Published> publish(const EditorLock& held, const Publication& publication);

// Replaces the file at `path` with `bytes` as a publication replaces its files (stage_file and
// put in place; held: the lock of every writer of the file): the configuration file. Returns what
// became of the file. A change (not a dry run) is journalled as `journal` (when given), without
// hashes.
[[nodiscard]] Result<FileOutcome> publish_file(const WriterLock& held, const std::string& path,
                                               std::string_view bytes, const PublishMode& mode,
                                               const StagingWording& wording,
                                               const std::optional<JournalOperation>& journal);

}  // namespace trelis
