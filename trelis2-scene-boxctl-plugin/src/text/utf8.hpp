// UTF-8 validation and lossy conversion.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trelis {

// Empty when `bytes` is valid UTF-8; otherwise a description of the first invalid sequence,
// e.g. "invalid utf-8 sequence of 1 bytes from index 3".
std::optional<std::string> utf8_error(std::string_view bytes);

// `bytes` with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace trelis
