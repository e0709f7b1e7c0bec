/*
 * Translates between variable kinds and their JSON type tags by position in one table. It also
 * turns a count of bytes read into the line-and-column suffix and the positioned error that
 * reading failures carry.
 */
#include "document/json_format.hpp"

#include <algorithm>
#include <array>

namespace trelis {
namespace {

// In VariableKind order; the plain kinds have no tag.
constexpr std::array<std::string_view, 10> kTags = {
    "uid", "username", "kmod", "path", "package", "pvid", "netcard", "box", "func", "path_package",
};

constexpr std::string_view kLineWord = " at line ";
constexpr std::string_view kColumnWord = " column ";

}  // namespace

std::string_view variable_tag(VariableKind kind) {
  auto index = static_cast<std::size_t>(kind);
  // Text, Integer and Boolean lie past the ten tags, so they get an empty tag.
  return index < kTags.size() ? kTags[index] : std::string_view{};
}

std::optional<VariableKind> tagged_kind(std::string_view tag) {
  auto found = std::find(kTags.begin(), kTags.end(), tag);
  if (found == kTags.end()) return std::nullopt;
  // The tag's index in the table is the kind's enum value, so "box" at index 7 gives Box.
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

Error reading_error(std::string message, std::string_view text, std::size_t consumed) {
  consumed = std::min(consumed, text.size());
  return Error::json_at(std::move(message), position_suffix(text, consumed), consumed);
}

}  // namespace trelis
