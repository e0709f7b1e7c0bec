// How a document changes, as a unified diff of its lines: the one place that makes the diffs
// that dry runs and the journal's commands show.
#pragma once

#include <string>
#include <string_view>

#include "sync/sync.hpp"

namespace trelis::tool {

// The unified diff of `before` and `after` (lines split at "\n"), with three lines of context,
// headed "--- <path>" and "+++ <path>", the control characters of every line escaped
// (escape_control_characters) so that a document cannot drive the terminal that shows it; empty
// when they are equal. Never fails.
std::string unified_diff(std::string_view before, std::string_view after, const std::string& path);

// What a dry run shows of `file`: the unified diff of the bytes it compared (FileOutcome), empty
// when it would not change. Never fails.
std::string dry_run_diff(const FileOutcome& file);

}  // namespace trelis::tool
