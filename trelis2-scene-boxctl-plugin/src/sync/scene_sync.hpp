// The administrator's sync: the stored scene document compiled into its policy text and brought
// into force in full.
#pragma once

#include <string>

#include "error/error.hpp"
#include "journal/entry.hpp"
#include "sync/editor_lock.hpp"
#include "sync/publish.hpp"

namespace trelis {

// What a sync did, or on a dry run would do.
struct SyncOutcome {
  bool scene_document = false;  // false: there is no scene document, and nothing was done
  // What became of the policy text (on a dry run that would change it, with its bytes now and
  // the text the sync would write), and the deployment: in full (the framework is active) or a
  // compile for the next start.
  Published published;
};

// Compiles "/etc/trelis-scene/scene/qel_boxctl.json" into the policy text file (left untouched
// when its bytes would not change), merges the plug-in policies of "qel_defender", then deploys
// (framework active) or only compiles, through the one publish routine with the scene lock held;
// a dry run (`dry_run`) writes, merges and deploys nothing. Succeeds at once when there is no
// scene document. Fails with the lock's error, the read or parse error alone (each naming the
// scene document as its path field: Error::names), the unsafe-text or write error, the merge's
// error, SyncPolicy or CompileInitPolicy (the call that failed, with what it returned, told in
// `failed_call` when given); the scene document is never written. Returns what it did. The change
// is journalled as `what`. `wait`: how long to wait for the scene lock, and whom to tell.
[[nodiscard]] Result<SyncOutcome> sync_scene(bool dry_run, JournalOperation what,
                                             const LockWait& wait = {},
                                             FailedCall* failed_call = nullptr);

}  // namespace trelis
