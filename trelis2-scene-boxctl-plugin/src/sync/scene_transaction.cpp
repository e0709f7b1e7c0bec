/*
 * Takes the scene lock before loading, so the document is read only while the lock is held; a
 * failed lock means nothing is loaded.
 */
#include "sync/scene_transaction.hpp"

#include "policy/policy_json.hpp"

namespace trelis {

Result<SceneTransaction> begin_scene_transaction(const std::string& path) {
  auto lock = EditorLock::acquire(kSceneLock);
  if (!lock) return std::unexpected(std::move(lock.error()));
  auto policy = load_policy(path);
  if (!policy) return std::unexpected(std::move(policy.error()));
  return SceneTransaction{std::move(*lock), std::move(*policy)};
}

}  // namespace trelis
