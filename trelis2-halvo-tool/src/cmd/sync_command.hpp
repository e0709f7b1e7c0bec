// The sync command: compile the box scene document on disk and bring it into force.
#pragma once

#include "error/error.hpp"

namespace trelis::tool {

// What a sync did.
enum class SyncOutcome {
  NoSceneDocument,       // nothing: there is no scene document
  DeployedInFull,        // compiled and deployed in full (the framework is active)
  CompiledForNextStart,  // compiled for the next start only (the framework is not active)
};

// Compiles "/etc/trelis-scene/scene/qel_boxctl.json" into the policy text file, merges the
// plug-in policies of "qel_defender", then deploys (framework active) or only compiles. Succeeds
// at once when there is no scene document. Fails with the read, parse, unsafe-text or write
// error, the merge's error, SyncPolicy or CompileInitPolicy; the scene is never written. Holds
// the scene lock throughout, like every editor of the scene, and removes the temporary files
// that killed writers left beside the policy text. Returns what it did.
[[nodiscard]] Result<SyncOutcome> sync_scene();

}  // namespace trelis::tool
