// Texts shown inside messages and log lines: quoted, or with their control characters escaped.
#pragma once

#include <string>
#include <string_view>

namespace trelis {

// A text in double quotes, with double quotes, backslashes and control characters written as
// backslash escapes (\t \r \n \0, others as \u{hex}).
std::string debug_quoted(std::string_view text);

// `text` with its control characters written as those escapes, so that it cannot break a log
// line; everything else unchanged, no quotes added.
std::string escape_control_characters(std::string_view text);

}  // namespace trelis
