// An editor's hold on the scene: the scene lock and the document loaded under it.
#pragma once

#include <string>

#include "error/error.hpp"
#include "policy/policy.hpp"
#include "sync/editor_lock.hpp"

namespace trelis {

struct SceneTransaction {
  EditorLock lock;
  Policy policy;
};

// Takes the scene lock, then loads the document at `path`. Fails with the lock's error or the
// load's chain, unchanged.
[[nodiscard]] Result<SceneTransaction> begin_scene_transaction(const std::string& path);

}  // namespace trelis
