// Texts shown inside messages and log lines: quoted, or with their control characters escaped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trelis {

// The most bytes of a text that shown_text shows.
inline constexpr std::size_t kMaxShownBytes = 255;

// The length in bytes of the control character that `text` holds at `at` (C0 and DEL: 1; C1
// in UTF-8: 2), or 0 when the character there is none.
std::size_t control_character_at(std::string_view text, std::size_t at);

// The length in bytes of the character at `at` that could reorder or break a line that shows it,
// or 0: a bidirectional formatting character (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066
// to U+2069) or a line or paragraph separator (U+2028, U+2029), in UTF-8.
std::size_t layout_character_at(std::string_view text, std::size_t at);

// A text in double quotes, with double quotes, backslashes and control characters written as
// backslash escapes (\t \r \n \0, others as \u{hex}). The control characters are those of C0
// (U+0000 to U+001F), DEL (U+007F) and C1 (U+0080 to U+009F, in UTF-8), so that no text can
// drive the terminal or the log that shows it.
std::string debug_quoted(std::string_view text);

// `text` with its control characters written as those escapes, so that it cannot break a log
// line; everything else unchanged, no quotes added.
std::string escape_control_characters(std::string_view text);

// `text` with its control characters and its layout characters (layout_character_at) written as
// escapes (\u{202e}), so that it shows on one line and in the order it has: the texts of the
// journal's lines and records.
std::string escape_line_characters(std::string_view text);

// The JSON text `json` with the characters that JSON lets stand raw in a string but that could
// drive a terminal or reorder the line that shows them (DEL, C1 controls, layout characters)
// written as JSON escapes (\u202e); it reads as the same JSON.
std::string escape_json_characters(std::string_view json);

// `text` as a message quotes a text of any length: debug-quoted, and when longer than
// kMaxShownBytes, cut there (at the start of a character) with "..." after the quotes, so that a
// long text costs a message no more than a short one.
std::string shown_text(std::string_view text);

}  // namespace trelis
