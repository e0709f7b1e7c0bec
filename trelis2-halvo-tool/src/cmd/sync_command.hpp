// The sync command: compile the box scene document on disk and bring it into force.
#pragma once

#include "error/error.hpp"

namespace trelis::tool {

// Compiles "/etc/trelis-scene/scene/qel_boxctl.json" into the policy text file, merges the
// plug-in policies of "qel_defender", then deploys (framework active) or only compiles. Succeeds
// at once when there is no scene document. Fails with the read, parse, unsafe-text or write
// error, the merge's error, SyncPolicy or CompileInitPolicy; the scene is never written. Holds
// the scene lock throughout, like every editor of the scene, and removes the temporary files
// that killed writers left beside the policy text.
[[nodiscard]] Status sync_scene();

}  // namespace trelis::tool
