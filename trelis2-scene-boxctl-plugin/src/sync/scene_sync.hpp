// The administrator's sync: the stored scene document compiled into its policy text and brought
// into force in full.
#pragma once

#include "error/error.hpp"

namespace trelis {

// What a sync did.
enum class SyncOutcome {
  NoSceneDocument,       // nothing: there is no scene document
  DeployedInFull,        // compiled and deployed in full (the framework is active)
  CompiledForNextStart,  // compiled for the next start only (the framework is not active)
};

// Compiles "/etc/trelis-scene/scene/qel_boxctl.json" into the policy text file, merges the
// plug-in policies of "qel_defender", then deploys (framework active) or only compiles, through
// the one publish routine with the scene lock held. Succeeds at once when there is no scene
// document. Fails with the lock's error, the read or parse error under the scene document's
// path, the unsafe-text or write error, the merge's error, SyncPolicy or CompileInitPolicy; the
// scene document is never written. Returns what it did.
[[nodiscard]] Result<SyncOutcome> sync_scene();

}  // namespace trelis
