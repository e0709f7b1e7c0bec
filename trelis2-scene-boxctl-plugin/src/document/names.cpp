/*
 * Checks a user or box name against its rules in a fixed order and returns the first one broken.
 * Length comes before content, so 256 slashes read as too long.
 */
#include "document/names.hpp"

#include "text/quoting.hpp"

namespace trelis {

std::optional<std::string> invalid_name_reason(std::string_view name) {
  if (name.empty()) return "it is empty";
  if (name.size() > kMaxNameBytes) return "it is longer than 255 bytes";
  if (name == "." || name == "..") return "it names a directory itself";
  for (std::size_t at = 0; at < name.size(); ++at) {
    if (name[at] == '/') return "it holds \"/\"";
    if (name[at] == '"') return "it holds a double quote";
    if (control_character_at(name, at) > 0) return "it holds a control character";
  }
  return std::nullopt;
}

}  // namespace trelis
