/*
 * Turns words into text a POSIX shell reads back byte for byte: plain words stay bare, others go
 * in single quotes, and words with control or layout characters or invalid UTF-8 go into $'...'
 * with hex escapes.
 */
#include "text/shell_word.hpp"

#include <cstdio>

#include "text/quoting.hpp"
#include "text/utf8.hpp"

namespace trelis {
namespace {

bool plain_shell_character(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("_@%+=:,./-").find(static_cast<char>(c)) != std::string_view::npos;
}

// One such character, or invalid UTF-8 anywhere, sends the whole word to the $'...' form.
bool needs_escapes(std::string_view word) {
  if (utf8_error(word)) return true;
  for (std::size_t at = 0; at < word.size(); ++at) {
    if (control_character_at(word, at) != 0 || layout_character_at(word, at) != 0) return true;
  }
  return false;
}

std::string escaped_shell_word(std::string_view word) {
  std::string quoted = "$'";
  for (unsigned char c : word) {
    if (c == '\\' || c == '\'') {
      quoted.push_back('\\');
      quoted.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(c));
      quoted += hex;
    } else {
      quoted.push_back(static_cast<char>(c));
    }
  }
  quoted.push_back('\'');
  return quoted;
}

}  // namespace

std::string shell_word(std::string_view word) {
  if (needs_escapes(word)) return escaped_shell_word(word);
  // An empty word is never plain, so it comes out as '' and keeps its place as an argument.
  bool plain = !word.empty();
  for (unsigned char c : word) plain = plain && plain_shell_character(c);
  if (plain) return std::string(word);
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      // Close the quote, add an escaped quote, reopen: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('\'');
  return quoted;
}

std::string shell_words(const std::vector<std::string_view>& words) {
  std::string text;
  for (std::string_view word : words) {
    if (!text.empty()) text.push_back(' ');
    text += shell_word(word);
  }
  return text;
}

}  // namespace trelis
