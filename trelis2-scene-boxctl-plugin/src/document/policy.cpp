/*
 * Converts the interaction mode to and from its JSON text, prints a box item for debugging, and
 * looks up modules and variables in the document model by linear scan. A dotted module path is
 * resolved one key at a time, each key searched among the sub-modules of the module the previous
 * key found.
 */
#include "document/policy.hpp"
#include "text/quoting.hpp"

namespace trelis {

std::string_view interactive_text(Interactive value) {
  switch (value) {
    case Interactive::Disabled:
      return "disabled";
    case Interactive::Authorize:
      return "authorize";
    case Interactive::Notice:
      return "notice";
  }
  // Reached only for a value outside the three enumerators, which reads as "disabled".
  return "disabled";
}

Result<Interactive> interactive_from_text(std::string_view text) {
  if (text == "disabled") return Interactive::Disabled;
  if (text == "authorize") return Interactive::Authorize;
  if (text == "notice") return Interactive::Notice;
  return std::unexpected(
      Error::text("failed to convert to Interactive :invalid value \"" + std::string(text) + "\""));
}

std::string BoxItem::debug() const {
  return "BoxItem { username: " + debug_quoted(username) + ", box_name: " + debug_quoted(box_name) +
         ", hide: " + (hide ? "true" : "false") + " }";
}

Module* find_in(std::vector<NamedModule>& modules, std::string_view key) {
  for (auto& entry : modules) {
    if (entry.key == key) return &entry.module;
  }
  return nullptr;
}

const Module* find_in(const std::vector<NamedModule>& modules, std::string_view key) {
  for (const auto& entry : modules) {
    if (entry.key == key) return &entry.module;
  }
  return nullptr;
}

const Module* find_module(const Policy& policy, std::string_view path) {
  const std::vector<NamedModule>* map = &policy.modules;
  const Module* found = nullptr;
  for (;;) {
    auto dot = path.find('.');
    found = find_in(*map, path.substr(0, dot));
    // Stops at a missing key or at the last component. For "a.b", "a" is found at top level, then
    // "b" among a's sub-modules. An empty path looks up the empty key.
    if (found == nullptr || dot == std::string_view::npos) return found;
    map = &found->modules;
    path.remove_prefix(dot + 1);
  }
}

Module* find_module(Policy& policy, std::string_view path) {
  // The const lookup does the work; the result is cast back because it points into this non-const
  // policy.
  return const_cast<Module*>(find_module(static_cast<const Policy&>(policy), path));
}

Variable* find_variable(Module& module, std::string_view name) {
  for (auto& variable : module.variables) {
    if (variable.name == name) return &variable;
  }
  return nullptr;
}

}  // namespace trelis
