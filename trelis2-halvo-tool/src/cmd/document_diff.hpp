// How a document would change, as a unified diff of its lines.
#pragma once

#include <string>
#include <string_view>

namespace trelis::tool {

// The unified diff of `before` and `after` (lines split at "\n"), with three lines of context,
// headed "--- <path>" and "+++ <path>", the control characters of every line escaped
// (escape_control_characters) so that a document cannot drive the terminal that shows it; empty
// when they are equal. Never fails.
std::string unified_diff(std::string_view before, std::string_view after, const std::string& path);

}  // namespace trelis::tool
