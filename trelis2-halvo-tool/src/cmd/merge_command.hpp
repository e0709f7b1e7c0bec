// The `merge` command: laying scene policy documents over a base and saving the result.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cmd/breadcrumb.hpp"
#include "cmd/tool_command.hpp"
#include "document/document.hpp"
#include "journal/entry.hpp"
#include "sync/sync.hpp"

namespace trelis::tool {

// The line logged before a merge runs, its control characters escaped:
// running merge command: <base_on> + ["<to_add>", ...] => <output>
std::string merge_log_line(const MergeArgs& args);

// Reads one document of a merge, a regular file (read_regular_file: a FIFO or a device is refused
// without being waited on). Fails with the I/O error or the refusal alone, or with the contexts
// "failed to load base_on policy from <path>" and "failed to deserialize policy" in front of the
// JSON error.
[[nodiscard]] Result<Policy> load_merge_source(const std::string& path);

// What a merge did, or on a dry run would do.
struct MergeOutcome {
  std::vector<FileOutcome> files;  // the output document, when there was anything to merge
  std::string diff;                // on a dry run: how the document would change (unified diff)
};

// Does nothing when `to_add` is empty. Otherwise refuses an output other than
// `accepted_output` before reading anything, loads the base and every document to add, merges
// them in order (warnings go to `warn`) and publishes the result as the document at `output`
// (publish, worded as kMergeWording: nothing compiled, merged or deployed; a document whose bytes
// would not change is left untouched; a dry run writes nothing and returns the diff). Every
// document is read before the lock `lock` (kSceneLock for the system's scene document, like every
// editor of the scene) is taken, so that no input can hold the other editors; a base that is the
// output (the same path or the same file) is read again with the lock held, from which it is held
// to saving; a dry run's diff is made after the lock is released. Contexts: "failed to load to_add
// policy", "failed to serialize merged policy", "failed to save merged policy"; the lock's own
// error. The failures of loading come in the order of the documents, the base first. The change
// is journalled as `journal` when given (the system's scene document).
[[nodiscard]] Result<MergeOutcome> merge_policies(
    const MergeArgs& args, const std::string& accepted_output, const WarningSink& warn,
    const LockName& lock, const std::optional<JournalOperation>& journal = std::nullopt);

}  // namespace trelis::tool
