#include "document/json_format.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace trelis {
namespace {

// In VariableKind order; the plain kinds have no tag.
constexpr std::array<std::string_view, 10> kTags = {
    "uid", "username", "kmod", "path", "package", "pvid", "netcard", "box", "func", "path_package",
};

// Reads the decimal number at the start of `text` into `value`; the rest of `text` is returned,
// or nothing when it does not start with a digit.
std::optional<std::string_view> take_number(std::string_view text, std::size_t& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc()) return std::nullopt;
  return text.substr(static_cast<std::size_t>(end - text.data()));
}

constexpr std::string_view kLineWord = " at line ";
constexpr std::string_view kColumnWord = " column ";

}  // namespace

std::string_view variable_tag(VariableKind kind) {
  auto index = static_cast<std::size_t>(kind);
  return index < kTags.size() ? kTags[index] : std::string_view{};
}

std::optional<VariableKind> tagged_kind(std::string_view tag) {
  auto found = std::find(kTags.begin(), kTags.end(), tag);
  if (found == kTags.end()) return std::nullopt;
  return static_cast<VariableKind>(found - kTags.begin());
}

std::string position_suffix(std::string_view text, std::size_t consumed) {
  consumed = std::min(consumed, text.size());
  std::string_view read = text.substr(0, consumed);
  std::size_t line = 1 + static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n'));
  std::size_t last_break = read.rfind('\n');
  std::size_t column = last_break == std::string_view::npos ? consumed : consumed - last_break - 1;
  return std::string(kLineWord) + std::to_string(line) + std::string(kColumnWord) +
         std::to_string(column);
}

std::optional<PositionedMessage> split_position_suffix(std::string_view text) {
  std::size_t start = text.rfind(kLineWord);
  if (start == std::string_view::npos) return std::nullopt;
  PositionedMessage split{text.substr(0, start)};
  auto rest = take_number(text.substr(start + kLineWord.size()), split.line);
  if (!rest || !rest->starts_with(kColumnWord)) return std::nullopt;
  rest = take_number(rest->substr(kColumnWord.size()), split.column);
  if (!rest || !rest->empty()) return std::nullopt;
  return split;
}

}  // namespace trelis
