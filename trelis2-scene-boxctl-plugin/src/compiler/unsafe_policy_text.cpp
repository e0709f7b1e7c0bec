#include "compiler/unsafe_policy_text.hpp"

#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "error/scene_error.hpp"
#include "text/quoting.hpp"

namespace trelis {

namespace {

// Whether the text is written bare, between double quotes, or bare at the start of its line.
enum class Placement { Bare, Quoted, LineStart };

// What in `text` would break the line, or an empty view.
std::string_view breaking_character(std::string_view text, Placement placement) {
  // Every marker line ("#@RULES", "%SECTION ...", "# rules end: ...") begins with "#" or "%".
  if (placement == Placement::LineStart && (text.starts_with('#') || text.starts_with('%')))
    return text.starts_with('#') ? "a \"#\" at the start of its line, as a marker line has"
                                 : "a \"%\" at the start of its line, as a marker line has";
  for (char c : text) {
    switch (c) {
      case '\n':
        return "a line break";
      case '\r':
        return "a carriage return";
      case '\0':
        return "a NUL character";
      case '"':
        if (placement == Placement::Quoted) return "a double quote";
        break;
      default:
        break;
    }
  }
  return {};
}

// Finds the first unsafe text; `where` names the place being checked, for example
// `module "net"/"sub": rule 2`.
class Checker {
 public:
  std::optional<std::string> found;

  // Records the first problem; returns whether the text is safe.
  bool check(std::string_view where, std::string_view field, std::string_view text,
             Placement placement = Placement::Bare) {
    if (found) return false;
    const std::string_view problem = breaking_character(text, placement);
    if (problem.empty()) return true;
    std::string message(where);
    if (!message.empty()) message += ": ";
    message.append(field).append(" ").append(debug_quoted(text)).append(" holds ").append(problem);
    found = std::move(message);
    return false;
  }

  void modules(const std::vector<NamedModule>& modules, const std::string& parent_path) {
    for (const NamedModule& entry : modules) {
      if (found) return;
      const std::string path = parent_path.empty() ? debug_quoted(entry.key)
                                                   : parent_path + "/" + debug_quoted(entry.key);
      module(entry.key, entry.module, path);
    }
  }

 private:
  void module(const std::string& key, const Module& module, const std::string& path) {
    const std::string where = "module " + path;
    check(where, "key", key);
    check(where, "type", module.type);
    check(where, "addon", module.addon);
    for (std::size_t i = 0; i < module.rules.size(); ++i) {
      rule(where + ": rule " + std::to_string(i + 1), module.rules[i]);
    }
    for (const Variable& variable : module.variables) {
      this->variable(where + ": variable " + debug_quoted(variable.name), variable);
    }
    modules(module.modules, path);
  }

  void rule(const std::string& where, const PolicyRule& rule) {
    if (rule.permission.empty()) return;                              // never written
    check(where, "operation", rule.operation, Placement::LineStart);  // begins the rule's line
    check(where, "user", rule.user);
    check(where, "subject", rule.subject);
    check(where, "object", rule.object);
    check(where, "object_type", rule.object_type);
    for (const std::string& permission : rule.permission) check(where, "permission", permission);
    check(where, "func", rule.func);
  }

  void quoted_values(const std::string& where, const std::vector<std::string>& values) {
    for (const std::string& value : values) check(where, "value", value, Placement::Quoted);
  }

  void variable(const std::string& where, const Variable& variable) {
    std::visit(
        [&](const auto& value) {
          using Kind = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<Kind, vars::Uid>) {
            check(where, "name", variable.name);
          } else if constexpr (std::is_same_v<Kind, vars::Username> ||
                               std::is_same_v<Kind, vars::Kmod> ||
                               std::is_same_v<Kind, vars::Path> ||
                               std::is_same_v<Kind, vars::Package> ||
                               std::is_same_v<Kind, vars::PathPackage>) {
            check(where, "name", variable.name);
            quoted_values(where, value.value);
          } else if constexpr (std::is_same_v<Kind, vars::Func>) {
            quoted_values(where, value.value);
          } else if constexpr (std::is_same_v<Kind, vars::Box>) {
            for (std::size_t i = 0; i < value.value.size(); ++i) {
              const BoxItem& item = value.value[i];
              // The place is named only for a box that has a problem.
              if (breaking_character(item.username, Placement::Quoted).empty() &&
                  breaking_character(item.box_name, Placement::Quoted).empty()) {
                continue;
              }
              const std::string box = where + ": box " + std::to_string(i + 1);
              check(box, "username", item.username, Placement::Quoted);
              check(box, "box", item.box_name, Placement::Quoted);
            }
          }
          // The names of box and func variables and every other kind are never written.
        },
        variable.value);
  }
};

}  // namespace

std::optional<std::string> find_unsafe_policy_text(const Policy& policy) {
  Checker checker;
  checker.check("", "scene", policy.scene);
  checker.modules(policy.modules, "");
  return checker.found;
}

}  // namespace trelis
