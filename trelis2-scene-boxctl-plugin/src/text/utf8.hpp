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

// The length of the longest start of `text` of at most `most` bytes that ends between two
// characters: what is left of a text cut at `most` bytes without cutting a character in two.
std::size_t cut_length(std::string_view text, std::size_t most);

}  // namespace trelis
