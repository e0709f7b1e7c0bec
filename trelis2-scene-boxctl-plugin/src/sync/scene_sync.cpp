#include "sync/scene_sync.hpp"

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

Result<SyncOutcome> sync_scene(bool dry_run, JournalOperation what, const LockWait& wait,
                               FailedCall* failed_call) {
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
  sync.failed_call = failed_call;
  auto published = publish(*lock, sync);
  if (!published) return std::unexpected(std::move(published.error()));
  return SyncOutcome{true, std::move(*published)};
}

}  // namespace trelis
