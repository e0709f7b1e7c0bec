#include "compiler/unsafe_policy_text.hpp"

#include <initializer_list>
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

// The way to a place below the module being checked: member keys and array indexes.
using Tail = std::initializer_list<std::string>;

// Finds the unsafe texts, the first only or all; `where` names the place being checked, for
// example `module "net"/"sub": rule 2`. The place in the document is made only for a problem.
class Checker {
 public:
  explicit Checker(bool all) : all_(all) {}

  std::vector<DocumentFinding> found;

  // Records the problem of `text`, if it has one, at the place `place()` gives; returns whether
  // the text is safe.
  template <class Place>
  bool check(std::string_view where, std::string_view field, std::string_view text,
             Placement placement, Place place) {
    if (!all_ && !found.empty()) return false;
    const std::string_view problem = breaking_character(text, placement);
    if (problem.empty()) return true;
    std::string message(where);
    if (!message.empty()) message += ": ";
    message.append(field).append(" ").append(debug_quoted(text)).append(" holds ").append(problem);
    found.push_back({place(), std::move(message)});
    return false;
  }

  void scene(const Policy& policy) {
    check("", "scene", policy.scene, Placement::Bare, [] { return DocumentPlace{{"scene"}}; });
  }

  void modules(const std::vector<NamedModule>& modules, const std::string& parent_path) {
    for (const NamedModule& entry : modules) {
      if (!all_ && !found.empty()) return;
      const std::string path = parent_path.empty() ? debug_quoted(entry.key)
                                                   : parent_path + "/" + debug_quoted(entry.key);
      keys_.push_back(&entry.key);
      module(entry.key, entry.module, path);
      keys_.pop_back();
    }
  }

 private:
  // The place `tail` below the module being checked, or its key.
  DocumentPlace at(Tail tail, bool key = false) const {
    DocumentPlace place{{}, key};
    for (const std::string* module_key : keys_) {
      place.path.push_back("modules");
      place.path.push_back(*module_key);
    }
    place.path.insert(place.path.end(), tail);
    return place;
  }

  void module(const std::string& key, const Module& module, const std::string& path) {
    const std::string where = "module " + path;
    check(where, "key", key, Placement::Bare, [&] { return at({}, true); });
    check(where, "type", module.type, Placement::Bare, [&] { return at({"type"}); });
    check(where, "addon", module.addon, Placement::Bare, [&] { return at({"addon"}); });
    for (std::size_t i = 0; i < module.rules.size(); ++i) {
      rule(where + ": rule " + std::to_string(i + 1), module.rules[i], i);
    }
    for (std::size_t i = 0; i < module.variables.size(); ++i) {
      const Variable& variable = module.variables[i];
      this->variable(where + ": variable " + debug_quoted(variable.name), variable, i);
    }
    modules(module.modules, path);
  }

  void rule(const std::string& where, const PolicyRule& rule, std::size_t index) {
    if (rule.permission.empty()) return;  // never written
    auto field = [&](std::string_view name, std::string_view text,
                     Placement placement = Placement::Bare) {
      check(where, name, text, placement, [&] {
        return at({"rules", std::to_string(index), std::string(name)});
      });
    };
    field("operation", rule.operation, Placement::LineStart);  // begins the rule's line
    field("user", rule.user);
    field("subject", rule.subject);
    field("object", rule.object);
    field("object_type", rule.object_type);
    for (std::size_t i = 0; i < rule.permission.size(); ++i) {
      check(where, "permission", rule.permission[i], Placement::Bare, [&] {
        return at({"rules", std::to_string(index), "permission", std::to_string(i)});
      });
    }
    field("func", rule.func);
  }

  // The place `tail` below the value list of the variable at `index`.
  DocumentPlace in_list(std::size_t index, Tail tail) const {
    DocumentPlace place = at({"variables", std::to_string(index), "value", "value"});
    place.path.insert(place.path.end(), tail);
    return place;
  }

  void variable(const std::string& where, const Variable& variable, std::size_t index) {
    auto name = [&] {
      check(where, "name", variable.name, Placement::Bare, [&] {
        return at({"variables", std::to_string(index), "name"});
      });
    };
    auto quoted_values = [&](const std::vector<std::string>& values) {
      for (std::size_t i = 0; i < values.size(); ++i) {
        check(where, "value", values[i], Placement::Quoted,
              [&] { return in_list(index, {std::to_string(i)}); });
      }
    };
    std::visit(
        [&](const auto& value) {
          using Kind = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<Kind, vars::Uid>) {
            name();
          } else if constexpr (std::is_same_v<Kind, vars::Username> ||
                               std::is_same_v<Kind, vars::Kmod> ||
                               std::is_same_v<Kind, vars::Path> ||
                               std::is_same_v<Kind, vars::Package> ||
                               std::is_same_v<Kind, vars::PathPackage>) {
            name();
            quoted_values(value.value);
          } else if constexpr (std::is_same_v<Kind, vars::Func>) {
            quoted_values(value.value);
          } else if constexpr (std::is_same_v<Kind, vars::Box>) {
            for (std::size_t i = 0; i < value.value.size(); ++i) {
              const BoxItem& item = value.value[i];
              // The place is named only for a box that has a problem.
              if (breaking_character(item.username, Placement::Quoted).empty() &&
                  breaking_character(item.box_name, Placement::Quoted).empty()) {
                continue;
              }
              const std::string box = where + ": box " + std::to_string(i + 1);
              check(box, "username", item.username, Placement::Quoted, [&] {
                return in_list(index, {std::to_string(i), "username"});
              });
              check(box, "box", item.box_name, Placement::Quoted, [&] {
                return in_list(index, {std::to_string(i), "box"});
              });
            }
          }
          // The names of box and func variables and every other kind are never written.
        },
        variable.value);
  }

  bool all_;
  std::vector<const std::string*> keys_;  // the keys of the modules being checked, outermost first
};

}  // namespace

std::optional<std::string> find_unsafe_policy_text(const Policy& policy) {
  Checker checker(false);
  checker.scene(policy);
  checker.modules(policy.modules, "");
  if (checker.found.empty()) return std::nullopt;
  return std::move(checker.found.front().message);
}

std::vector<DocumentFinding> find_all_unsafe_policy_text(const Policy& policy) {
  Checker checker(true);
  checker.scene(policy);
  checker.modules(policy.modules, "");
  return std::move(checker.found);
}

}  // namespace trelis
