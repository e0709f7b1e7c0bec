#include "compiler/unsafe_policy_text.hpp"

#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "compiler/func_substitution.hpp"
#include "compiler/module_place.hpp"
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

// Finds the unsafe texts, the first only or all. The text that says where a problem lies and its
// place in the document are made only for a problem.
class Checker {
 public:
  explicit Checker(bool all) : all_(all) {}

  std::vector<DocumentFinding> found;

  // Records the problem of `text`, if it has one, in a message that begins with what `where()`
  // says, at the place `place()` gives; returns whether the text is safe.
  template <class Where, class Place>
  bool check(const Where& where, std::string_view field, std::string_view text, Placement placement,
             const Place& place) {
    if (!all_ && !found.empty()) return false;
    const std::string_view problem = breaking_character(text, placement);
    if (problem.empty()) return true;
    add(where, field, text, problem, place);
    return false;
  }

  void scene(const Policy& policy) {
    check([] { return std::string(); }, "scene", policy.scene, Placement::Bare,
          [] { return DocumentPlace{{"scene"}}; });
  }

  void modules(const std::vector<NamedModule>& modules) {
    for (const NamedModule& entry : modules) {
      if (!all_ && !found.empty()) return;
      keys_.push_back(&entry.key);
      module(entry.key, entry.module);
      keys_.pop_back();
    }
  }

 private:
  // Records the finding "<where>: <field> <text> holds <problem>".
  template <class Where, class Place>
  void add(const Where& where, std::string_view field, std::string_view text,
           std::string_view problem, const Place& place) {
    std::string message = where();
    if (!message.empty()) message += ": ";
    message.append(field).append(" ").append(shown_text(text)).append(" holds ").append(problem);
    found.push_back({place(), std::move(message)});
  }

  // The place `tail` below the module being checked, or its key.
  DocumentPlace at(Tail tail, bool key = false) const { return module_place(keys_, tail, key); }

  void module(const std::string& key, const Module& module) {
    auto where = [&] { return module_where(keys_); };
    check(where, "key", key, Placement::Bare, [&] { return at({}, true); });
    check(where, "type", module.type, Placement::Bare, [&] { return at({"type"}); });
    check(where, "addon", module.addon, Placement::Bare, [&] { return at({"addon"}); });
    const std::vector<FuncReplacement> funcs = func_replacements(module.variables);
    for (std::size_t i = 0; i < module.rules.size(); ++i) rule(module.rules[i], i, funcs);
    for (std::size_t i = 0; i < module.variables.size(); ++i) {
      variable(module.variables[i], i);
    }
    modules(module.modules);
  }

  void rule(const PolicyRule& rule, std::size_t index, const std::vector<FuncReplacement>& funcs) {
    if (rule.permission.empty()) return;  // never written
    auto where = [&] { return module_where(keys_) + ": rule " + std::to_string(index + 1); };
    auto field = [&](std::string_view name, std::string_view text,
                     Placement placement = Placement::Bare) {
      return check(where, name, text, placement, [&] {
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
    if (field("func", rule.func)) substitution(rule.func, funcs, where, index);
  }

  // Spends what substituting `func` costs, and records the rule that makes substitution cost more
  // than kMaxSubstitutionBytes (only the first: the others have nothing left to spend).
  template <class Where>
  void substitution(std::string_view func, const std::vector<FuncReplacement>& funcs,
                    const Where& where, std::size_t index) {
    if ((!all_ && !found.empty()) || substitution_refused_) return;
    if (substitution_.spend(func, funcs)) return;
    substitution_refused_ = true;
    const std::string problem =
        "placeholders that make func substitution search and build more than " +
        std::to_string(kMaxSubstitutionBytes >> 20) + " MiB of text";
    add(where, "func", func, problem, [&] { return at({"rules", std::to_string(index), "func"}); });
  }

  // The place `tail` below the value list of the variable at `index`.
  DocumentPlace in_list(std::size_t index, Tail tail) const {
    DocumentPlace place = at({"variables", std::to_string(index), "value", "value"});
    place.path.insert(place.path.end(), tail);
    return place;
  }

  void variable(const Variable& variable, std::size_t index) {
    auto where = [&] { return module_where(keys_) + ": variable " + shown_text(variable.name); };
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
              auto box = [&] { return where() + ": box " + std::to_string(i + 1); };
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
  ModuleKeys keys_;  // the keys of the modules being checked, outermost first
  SubstitutionBudget substitution_;
  bool substitution_refused_ = false;
};

}  // namespace

std::optional<std::string> find_unsafe_policy_text(const Policy& policy) {
  Checker checker(false);
  checker.scene(policy);
  checker.modules(policy.modules);
  if (checker.found.empty()) return std::nullopt;
  return std::move(checker.found.front().message);
}

std::vector<DocumentFinding> find_all_unsafe_policy_text(const Policy& policy) {
  Checker checker(true);
  checker.scene(policy);
  checker.modules(policy.modules);
  return std::move(checker.found);
}

}  // namespace trelis
