// The names of a scene document that become paths: user and box names make directory paths
// ("/home/<user>/.box/<box>") and quoted policy text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace trelis {

// The longest name of a user or a box, as of a file name.
inline constexpr std::size_t kMaxNameBytes = 255;

// Why `name` cannot name a user or a box: empty, longer than kMaxNameBytes, "." or "..", or
// holding "/", a double quote or a control character (C0, DEL or C1). Nothing when it can.
std::optional<std::string> invalid_name_reason(std::string_view name);

}  // namespace trelis
