// The JSON of `history --json` and `history show --json`.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace trelis::tool {

// One JSON array of the entries, each its public JSON (entry_json), in the order given.
std::string history_json(const std::vector<std::string>& records);

// {"entry": <its public JSON>, "diff": <diff as a string, or null>}.
std::string history_show_json(const std::string& record, const std::optional<std::string>& diff);

}  // namespace trelis::tool
