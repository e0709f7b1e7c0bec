#include "document/names.hpp"

#include "text/quoting.hpp"

namespace trelis {

std::optional<std::string> invalid_name_reason(std::string_view name) {
  if (name.empty()) return "it is empty";
  if (name.size() > kMaxNameBytes) return "it is longer than 255 bytes";
  if (name == "." || name == "..") return "it names a directory itself";
  for (unsigned char c : name) {
    if (c == '/') return "it holds \"/\"";
    if (c == '"') return "it holds a double quote";
    if (c < 0x20 || c == 0x7f) return "it holds a control character";
  }
  return std::nullopt;
}

std::string shown_name(std::string_view name) {
  std::string shown = debug_quoted(name.substr(0, kMaxNameBytes));
  if (name.size() > kMaxNameBytes) shown += "...";
  return shown;
}

}  // namespace trelis
