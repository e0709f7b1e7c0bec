#include "text/quoting.hpp"

#include <cstdio>

namespace trelis {

namespace {

// The UTF-8 lead byte of the C1 controls U+0080 to U+009F, whose second byte is 0x80 to 0x9F.
constexpr unsigned char kC1Lead = 0xc2;

// Appends the escape of the control character whose code is `code`.
void append_escape(std::string& out, unsigned code) {
  switch (code) {
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\0':
      out += "\\0";
      return;
    default: {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", code);
      out += buf;
    }
  }
}

// Appends `text` with its control characters escaped, and with a backslash before every double
// quote and backslash when `quoting`.
void append_escaped(std::string& out, std::string_view text, bool quoting) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (const std::size_t control = control_character_at(text, i); control > 0) {
      i += control - 1;
      append_escape(out, static_cast<unsigned char>(text[i]));
    } else {
      if (quoting && (c == '"' || c == '\\')) out += '\\';
      out += static_cast<char>(c);
    }
  }
}

// The length of the first kMaxShownBytes bytes of `text`, less the start of a character that
// they would cut.
std::size_t shown_length(std::string_view text) {
  std::size_t length = kMaxShownBytes;
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xc0) == 0x80) --length;
  return length;
}

}  // namespace

std::size_t control_character_at(std::string_view text, std::size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c < 0x20 || c == 0x7f) return 1;
  if (c != kC1Lead || at + 1 >= text.size()) return 0;
  const auto second = static_cast<unsigned char>(text[at + 1]);
  return second >= 0x80 && second <= 0x9f ? 2 : 0;
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  append_escaped(out, text, true);
  out += '"';
  return out;
}

std::string escape_control_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, false);
  return out;
}

std::string shown_text(std::string_view text) {
  if (text.size() <= kMaxShownBytes) return debug_quoted(text);
  return debug_quoted(text.substr(0, shown_length(text))) + "...";
}

}  // namespace trelis
