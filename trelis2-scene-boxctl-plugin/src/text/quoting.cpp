#include "text/quoting.hpp"

#include <cstdio>

#include "text/utf8.hpp"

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

// The code of the UTF-8 character of `length` bytes at `at`.
unsigned code_at(std::string_view text, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  if (length == 1) return byte(0);
  if (length == 2) return (byte(0) & 0x1fU) << 6 | (byte(1) & 0x3fU);
  return (byte(0) & 0x0fU) << 12 | (byte(1) & 0x3fU) << 6 | (byte(2) & 0x3fU);
}

// Appends `text` with its control characters (and its layout characters, when `layout`)
// escaped, and with a backslash before every double quote and backslash when `quoting`.
void append_escaped(std::string& out, std::string_view text, bool quoting, bool layout = false) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t special = control_character_at(text, i);
    if (special == 0 && layout) special = layout_character_at(text, i);
    if (special > 0) {
      append_escape(out, code_at(text, i, special));
      i += special - 1;
    } else {
      if (quoting && (c == '"' || c == '\\')) out += '\\';
      out += static_cast<char>(c);
    }
  }
}

}  // namespace

std::size_t control_character_at(std::string_view text, std::size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c < 0x20 || c == 0x7f) return 1;
  if (c != kC1Lead || at + 1 >= text.size()) return 0;
  const auto second = static_cast<unsigned char>(text[at + 1]);
  return second >= 0x80 && second <= 0x9f ? 2 : 0;
}

std::size_t layout_character_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0U;
  };
  if (byte(0) == 0xd8 && byte(1) == 0x9c) return 2;  // U+061C
  if (byte(0) != 0xe2) return 0;
  const unsigned second = byte(1), third = byte(2);
  if (second == 0x80 && (third == 0x8e || third == 0x8f || (third >= 0xa8 && third <= 0xae)))
    return 3;  // U+200E, U+200F, U+2028 to U+202E
  if (second == 0x81 && third >= 0xa6 && third <= 0xa9) return 3;  // U+2066 to U+2069
  return 0;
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

std::string escape_line_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, false, true);
  return out;
}

std::string escape_json_characters(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    std::size_t length = control_character_at(json, i);
    if (length == 0) length = layout_character_at(json, i);
    if (length == 0) {
      out.push_back(json[i]);
      continue;
    }
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", code_at(json, i, length));
    out += escape;
    i += length - 1;
  }
  return out;
}

std::string shown_text(std::string_view text) {
  if (text.size() <= kMaxShownBytes) return debug_quoted(text);
  return debug_quoted(text.substr(0, cut_length(text, kMaxShownBytes))) + "...";
}

}  // namespace trelis
