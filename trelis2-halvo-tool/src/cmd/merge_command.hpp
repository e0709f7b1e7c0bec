// The `merge` command: laying scene policy documents over a base and saving the result as the
// box scene document.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/breadcrumb.hpp"
#include "error/error.hpp"
#include "journal/journal.hpp"
#include "sync/sync.hpp"

namespace trelis::tool {

struct MergeArgs {
  std::string base_on;
  std::vector<std::string> to_add;  // in command-line order
  std::string output;
  bool dry_run = false;  // write nothing; show how the document would change
  bool strict = false;   // a warning about a document given with -a fails the merge
};

// The line logged before a merge runs, its control characters escaped:
// running merge command: <base_on> + ["<to_add>", ...] => <output>
std::string merge_log_line(const MergeArgs& args);

// The context in front of a failure to load a document given with -a; it names the document as
// its path field.
inline constexpr std::string_view kToAddContext = "failed to load to_add policy";

// "merge: FILE was given with -a" when `error` is a merge's failure to load FILE, a document given
// with -a (kToAddContext in front, naming FILE as its path field), whose chain names the file only
// as a base or not at all; nothing for any other failure. Never fails.
std::optional<std::string> merge_failure_line(const Error& error);

// Does nothing when `to_add` is empty (and returns no file). Otherwise refuses an output other
// than `accepted_output` before reading anything, loads the base and every document to add,
// merges them in order (warnings go to `warn`) and publishes the result as the document at
// `output` (publish, worded as kMergeWording: nothing compiled, merged or deployed; a document
// whose bytes would not change is left untouched; a dry run writes nothing and hands back the
// bytes it compared). Every document is read before the lock `lock` (kSceneLock for the system's
// scene document, like every editor of the scene) is taken, so that no input can hold the other
// editors; a base that is the output (the same path or the same file) is read again with the lock
// held, from which it is held to saving. Contexts: kToAddContext, "failed to serialize merged
// policy", "failed to save merged policy"; the lock's own error. The failures of loading come in
// the order of the documents, the base first. Returns what became of the output.
//
// What a document to add contributes nothing with, or must not contribute, is handed to `tell`
// (when set) as one merge_warning_line each, in the order of the documents: its unknown keys
// (which the reader ignores), the list entries that remove_refused_entries takes out of it before
// it is merged (and the refused texts it keeps), and what left_out_of_merge finds against the
// base as it is when the document is laid over it. With args.strict, any of them fails the merge
// before anything is written, with "refusing to save the merged policy: N warnings and --strict".
// `wait`: how long to wait for the lock, and whom to tell. The change is journalled as `journal`
// when given (the system's scene document).
[[nodiscard]] Result<std::vector<FileOutcome>> merge_policies(
    const MergeArgs& args, const std::string& accepted_output, const WarningSink& warn,
    const LockName& lock, const WarningSink& tell = {}, const LockWait& wait = {},
    const std::optional<JournalOperation>& journal = std::nullopt);

}  // namespace trelis::tool
