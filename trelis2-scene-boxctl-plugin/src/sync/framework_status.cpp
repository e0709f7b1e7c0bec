/*
 * Reads the framework status file and parses its text as a strict signed 32-bit decimal. An absent
 * or malformed file reads as 0, and only an existing but unreadable file gives nothing.
 */
#include "sync/framework_status.hpp"

#include <charconv>

#include "document/scene_paths.hpp"
#include "io/file_io.hpp"
#include "text/utf8.hpp"

namespace trelis {

std::int32_t parse_framework_status(const std::string& text) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars takes "-" but not "+"; after a "+" only digits may follow.
  if (first != last && *first == '+') {
    ++first;
    // For example, "+7" gives 7, while "+" and "+-1" give 0, because a digit must follow the plus.
    if (first == last || *first < '0' || *first > '9') return 0;
  }
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last) return 0;
  return value;
}

std::int32_t framework_status() {
  return read_framework_status().value_or(0);
}

std::optional<std::int32_t> read_framework_status() {
  auto text = read_file(paths::kFrameworkStatus);
  if (!text) {
    // A file that cannot be read but is absent counts as inactive; any other read failure stays
    // unknown.
    if (path_absent(paths::kFrameworkStatus)) return 0;
    return std::nullopt;
  }
  if (utf8_error(*text)) return 0;
  return parse_framework_status(*text);
}

}  // namespace trelis
