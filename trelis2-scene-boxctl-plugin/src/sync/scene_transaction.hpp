// An editor's hold on the scene: the lock on its directory and the document loaded under it.
#pragma once

#include <string>

#include "error/error.hpp"
#include "policy/policy.hpp"
#include "sync/scene_lock.hpp"

namespace trelis {

struct SceneTransaction {
  SceneLock lock;
  Policy policy;
};

// Takes the scene lock, then loads the document at `path`. Fails with the lock's error or the
// load's chain, unchanged.
Result<SceneTransaction> begin_scene_transaction(const std::string& path);

}  // namespace trelis
