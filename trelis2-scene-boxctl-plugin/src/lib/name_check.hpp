// Names that enter the scene: user and box names become directory paths and quoted policy text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace trelis {

// The longest name of a user or a box, as of a file name.
inline constexpr std::size_t kMaxNameBytes = 255;

// Why `name` cannot name a user or a box: empty, longer than kMaxNameBytes, "." or "..", or
// holding "/", a double quote or a control character. Nothing when it can.
std::optional<std::string> invalid_name_reason(std::string_view name);

// Checks `name` for the argument `what` ("user name", "box name"): logs the refusal and returns
// -1, or nothing when the name is accepted.
std::optional<int> refuse_invalid_name(std::string_view what, std::string_view name);

}  // namespace trelis
