// The one line that `sync --verbose` and `merge --verbose` print to say what was done.
#pragma once

#include <string>

#include "cmd/tool_command.hpp"
#include "sync/sync.hpp"

namespace trelis::tool {

// For example "sync: deployed the policy in full". Never fails.
std::string sync_outcome_line(SyncOutcome outcome);

// What a merge of `args` that succeeded did: "merge: merged 2 documents over <base_on> into
// <output>", or "merge: nothing to merge: no document to add". Never fails.
std::string merge_outcome_line(const MergeArgs& args);

}  // namespace trelis::tool
