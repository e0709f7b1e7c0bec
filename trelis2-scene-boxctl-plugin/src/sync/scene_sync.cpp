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
// A sync deploys in full, or compiles for the next start.
constexpr std::uint32_t kFullDeployment = 2;

}  // namespace

Result<SyncOutcome> sync_scene(bool dry_run, JournalOperation what) {
  if (!path_exists(paths::kSceneDocument)) return SyncOutcome{};
  auto lock = EditorLock::acquire(kSceneLock);
  if (!lock) return std::unexpected(std::move(lock.error()));
  auto bytes = read_file(paths::kSceneDocument, kJsonPadding);
  if (!bytes) return std::unexpected(std::move(bytes.error()).context(paths::kSceneDocument));
  auto policy = parse_policy_padded(*bytes);
  if (!policy) return std::unexpected(std::move(policy.error()).context(paths::kSceneDocument));
  Publication sync;
  sync.compiled = &*policy;
  sync.merge_scene = kMergeScene;
  sync.sync = kFullDeployment;
  sync.wording = &kSyncWording;
  sync.mode = {.keep_unchanged = true, .dry_run = dry_run};
  sync.journal = std::move(what);
  auto published = publish(*lock, sync);
  if (!published) return std::unexpected(std::move(published.error()));
  return SyncOutcome{true, std::move(*published)};
}

}  // namespace trelis
