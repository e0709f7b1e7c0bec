// The `merge` command: laying scene policy documents over a base and saving the result.
#pragma once

#include <optional>
#include <string>
#include <string_view>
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

// The context in front of a failure to load a document given with -a; it names the document as
// its path field.
inline constexpr std::string_view kToAddContext = "failed to load to_add policy";

// Reads one document of a merge, a regular file (read_regular_file: a FIFO or a device is refused
// without being waited on). Fails with the I/O error or the refusal alone, or with the contexts
// "failed to load base_on policy from <path>" (naming `path` as its path field) and "failed to
// deserialize policy" in front of the JSON error.
[[nodiscard]] Result<Policy> load_merge_source(const std::string& path);

// What a merge did, or on a dry run would do.
struct MergeOutcome {
  std::vector<FileOutcome> files;     // the output document, when there was anything to merge
  std::string diff;                   // on a dry run: how the document would change (unified diff)
  std::vector<std::string> warnings;  // the lines handed to `tell` (merge_warning_line)
};

// Does nothing when `to_add` is empty. Otherwise refuses an output other than
// `accepted_output` before reading anything, loads the base and every document to add, merges
// them in order (warnings go to `warn`) and publishes the result as the document at `output`
// (publish, worded as kMergeWording: nothing compiled, merged or deployed; a document whose bytes
// would not change is left untouched; a dry run writes nothing and returns the diff). Every
// document is read before the lock `lock` (kSceneLock for the system's scene document, like every
// editor of the scene) is taken, so that no input can hold the other editors; a base that is the
// output (the same path or the same file) is read again with the lock held, from which it is held
// to saving; a dry run's diff is made after the lock is released. Contexts: kToAddContext,
// "failed to serialize merged policy", "failed to save merged policy"; the lock's own
// error. The failures of loading come in the order of the documents, the base first.
//
// What a document to add contributes nothing with, or must not contribute, is handed to `tell`
// (when set) as one merge_warning_line each, in the order of the documents: its unknown keys
// (which the reader ignores), the list entries that remove_refused_entries takes out of it before
// it is merged (and the refused texts it keeps), and what left_out_of_merge finds against the
// base as it is when the document is laid over it. With args.strict, any of them fails the merge
// before anything is written, with "refusing to save the merged policy: N warnings and --strict".
// `wait`: how long to wait for the lock, and whom to tell. The change is journalled as `journal`
// when given (the system's scene document).
[[nodiscard]] Result<MergeOutcome> merge_policies(
    const MergeArgs& args, const std::string& accepted_output, const WarningSink& warn,
    const LockName& lock, const WarningSink& tell = {}, const LockWait& wait = {},
    const std::optional<JournalOperation>& journal = std::nullopt);

}  // namespace trelis::tool
