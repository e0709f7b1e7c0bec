#include "sync/scene_sync.hpp"

#include "compiler/compile_context.hpp"
#include "compiler/compiler.hpp"
#include "document/json_format.hpp"
#include "document/policy_json.hpp"
#include "document/scene_paths.hpp"
#include "io/file_io.hpp"
#include "sync/editor_lock.hpp"
#include "sync/publish.hpp"

namespace trelis {
namespace {

// The scene whose plug-in policies a sync merges.
constexpr const char* kMergeScene = "qel_defender";

}  // namespace

Result<SyncOutcome> sync_scene(bool dry_run, JournalOperation what, const LockWait& wait) {
  if (!path_exists(paths::kSceneDocument)) return SyncOutcome{};
  auto lock = EditorLock::acquire(kSceneLock, wait);
  if (!lock) return std::unexpected(std::move(lock.error()));
  // The system's or the reader's error alone, as callers and logs know it; the reader's error
  // names the document as a field.
  auto bytes = read_regular_file(paths::kSceneDocument, kJsonPadding);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto policy = parse_policy_padded(*bytes);
  if (!policy) return std::unexpected(std::move(policy.error()).about_file(paths::kSceneDocument));
  Publication sync;
  sync.compiled = &*policy;
  sync.compiled_from = paths::kSceneDocument;
  sync.merge_scene = kMergeScene;
  sync.sync = kSyncFull;  // in full, or a compile for the next start
  sync.wording = &kSyncWording;
  sync.mode = {.keep_unchanged = true, .dry_run = dry_run};
  sync.journal = std::move(what);
  auto published = publish(*lock, sync);
  if (!published) return std::unexpected(std::move(published.error()));
  SyncOutcome outcome{true, std::move(*published), {}, {}};
  if (dry_run && !outcome.published.files.empty() && outcome.published.files.back().changed) {
    // Compiled again, under the lock, so that the diff shows what this sync would have written.
    outcome.text_before = read_regular_file(paths::kPolicyText).value_or(std::string());
    outcome.text_after = render_text(build_context(*policy));
  }
  return outcome;
}

}  // namespace trelis
