// What the scene document's JSON reader and writer share: the tags of the tagged variable kinds,
// the nesting limit and the position suffix of reading errors.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "document/policy.hpp"

namespace trelis {

// Documents nested deeper than this many arrays and objects are refused.
inline constexpr std::size_t kMaxJsonDepth = 128;

// The NUL bytes a text handed to the scene document's reader must be followed by: its end, and
// the continuation bytes that the UTF-8 check of a sequence cut short at the end reads past it.
inline constexpr std::size_t kJsonPadding = 3;

// The "type" string of a tagged kind ("uid" ... "path_package"); empty for Text, Integer and
// Boolean.
std::string_view variable_tag(VariableKind kind);

// The tagged kind named by `tag`, or none.
std::optional<VariableKind> tagged_kind(std::string_view tag);

// " at line L column C" for the position after the first `consumed` bytes of `text`: the line
// (from 1) and the column (bytes from the line's start, from 1) of the last byte read, column 0
// right after a line break or before any byte.
std::string position_suffix(std::string_view text, std::size_t consumed);

// A reading error's text taken apart: the message before its position suffix, and the position.
struct PositionedMessage {
  std::string_view message;
  std::size_t line = 0;
  std::size_t column = 0;
  bool operator==(const PositionedMessage&) const = default;
};

// Splits the " at line L column C" that position_suffix wrote off the end of `text`; nothing when
// `text` does not end with one.
std::optional<PositionedMessage> split_position_suffix(std::string_view text);

}  // namespace trelis
