// Names that enter the scene: user and box names become directory paths and quoted policy text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trelis {

// Why `name` cannot name a user or a box: empty, "." or "..", or holding "/", a double quote or a
// control character. Nothing when it can.
std::optional<std::string> invalid_name_reason(std::string_view name);

// Checks `name` for the argument `what` ("user name", "box name"): logs the refusal and returns
// -1, or nothing when the name is accepted.
std::optional<int> refuse_invalid_name(std::string_view what, std::string_view name);

}  // namespace trelis
