// What the scene document's JSON reader and writer share: the tags of the tagged variable kinds,
// the nesting limit and the position suffix of reading errors.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "document/policy.hpp"
#include "error/error.hpp"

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

// The JSON error of a reading of `text` that stopped after `consumed` bytes: `message` followed by
// position_suffix, with the reading's stop (the bytes consumed, at most the text's size, and
// `message`) as a field.
Error reading_error(std::string message, std::string_view text, std::size_t consumed);

}  // namespace trelis
