/*
 * Finds what a document laid over a base would lose, and removes list entries that would be
 * refused, producing the warning lines merge prints. LeftOutFinder walks add's modules beside the
 * base's, matching by key and variable name as merge_policy does. It records each module or
 * variable the base lacks, each repeated or differently kinded variable, and each Pvid or Netcard
 * variable. remove_refused_entries maps each text finding's place back to a list entry, erases
 * those entries, and returns the removed findings before the kept ones.
 */
#include "cmd/merge_warnings.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <set>
#include <tuple>

#include "compiler/compiler.hpp"
#include "document/document.hpp"
#include "text/text.hpp"

namespace trelis::tool {
namespace {

// How a message names the kind of a variable's value: "a list of kind "username"", "a text".
std::string kind_text(const VariableTypes& value) {
  // The variant index is cast straight to VariableKind, so the enum's order must match the
  // alternatives of VariableTypes.
  const auto kind = static_cast<VariableKind>(value.index());
  switch (kind) {
    case VariableKind::Text:
      return "a text";
    case VariableKind::Integer:
      return "an integer";
    case VariableKind::Boolean:
      return "a boolean";
    default:
      return "a list of kind " + debug_quoted(variable_tag(kind));
  }
}

bool never_merged(const VariableTypes& value) {
  return std::holds_alternative<vars::Pvid>(value) || std::holds_alternative<vars::Netcard>(value);
}

// Walks the document being added beside the base, as merge_policy does.
class LeftOutFinder {
 public:
  std::vector<LeftOut> found;

  void modules(const std::vector<NamedModule>& base, const std::vector<NamedModule>& add) {
    for (const NamedModule& entry : add) {
      // keys_ holds pointers to the keys on the current path, pushed before and popped after each
      // entry, so module_place and module_where see the full chain of keys.
      keys_.push_back(&entry.key);
      if (const Module* partner = find_in(base, entry.key)) {
        variables(partner->variables, entry.module.variables);
        modules(partner->modules, entry.module.modules);
      } else {
        // A module the base lacks is reported once, and nothing beneath it is visited.
        found.push_back(
            {module_place(keys_, {}, true), module_where(keys_) + " is not in the base document"});
      }
      keys_.pop_back();
    }
  }

 private:
  void variables(const std::vector<Variable>& base, const std::vector<Variable>& add) {
    for (std::size_t i = 0; i < add.size(); ++i) {
      const Variable& variable = add[i];
      auto same_name = [&](const Variable& other) { return other.name == variable.name; };
      const auto partner = std::find_if(base.begin(), base.end(), same_name);
      const std::string where = module_where(keys_) + ": variable " + shown_text(variable.name);
      // The place points at the name field of the variable at index i in add's variables list.
      DocumentPlace place = module_place(keys_, {"variables", std::to_string(i), "name"});
      if (partner == base.end()) {
        found.push_back({std::move(place), where + " is not in the base document"});
      } else if (std::find_if(add.begin(), add.end(), same_name) !=
                 std::next(add.begin(), static_cast<std::ptrdiff_t>(i))) {
        found.push_back({std::move(place), where + " comes again in this document"});
      } else if (partner->value.index() != variable.value.index()) {
        found.push_back({std::move(place), where + " is " + kind_text(partner->value) +
                                               " in the base document and " +
                                               kind_text(variable.value) + " here"});
      } else if (never_merged(variable.value)) {
        found.push_back({std::move(place), where + " is " + kind_text(variable.value) +
                                               ", a kind that merge does not merge"});
      }
    }
  }

  ModuleKeys keys_;
};

// A list entry of a variable: the module, the variable's index, the entry's index.
using Entry = std::tuple<Module*, std::size_t, std::size_t>;

// The list entry that `place` lies in, if it lies in one:
// modules/K1/.../modules/Kn/variables/I/value/value/N[/field].
std::optional<Entry> entry_at(Policy& policy, const DocumentPlace& place) {
  const std::vector<std::string>& path = place.path;
  Module* module = nullptr;
  std::vector<NamedModule>* map = &policy.modules;
  std::size_t at = 0;
  // Follows modules/<key> pairs down from the policy's module map; a key that names no existing
  // module gives nullopt.
  while (at + 1 < path.size() && path[at] == "modules") {
    module = find_in(*map, path[at + 1]);
    if (module == nullptr) return std::nullopt;
    map = &module->modules;
    at += 2;
  }
  // Requires at least one module, a place that is not a key, and variables/I/value/value/N after
  // the modules; for example modules/net/variables/2/value/value/0 gives module net, variable 2,
  // entry 0.
  if (module == nullptr || place.key || path.size() < at + 5 || path[at] != "variables" ||
      path[at + 2] != "value" || path[at + 3] != "value") {
    return std::nullopt;
  }
  try {
    // stoul throws on text that is not a number, which is caught below and treated as no entry;
    // the entry index itself is bounds-checked later, in remove_entry.
    const std::size_t variable = std::stoul(path[at + 1]);
    const std::size_t entry = std::stoul(path[at + 4]);
    if (variable >= module->variables.size()) return std::nullopt;
    return Entry{module, variable, entry};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Removes the entry `index` of a list value; a value that is no list stays.
void remove_entry(VariableTypes& value, std::size_t index) {
  std::visit(
      [index](auto& held) {
        // Only alternatives with a kind member are treated as lists; for those an index in range
        // is erased, and one out of range is ignored.
        if constexpr (requires { std::decay_t<decltype(held)>::kind; }) {
          if (index < held.value.size()) held.value.erase(held.value.begin() + index);
        }
      },
      value);
}

}  // namespace

std::vector<LeftOut> left_out_of_merge(const Policy& base, const Policy& add) {
  LeftOutFinder finder;
  finder.modules(base.modules, add.modules);
  return std::move(finder.found);
}

std::vector<RefusedText> remove_refused_entries(Policy& add) {
  std::vector<RefusedText> removed;
  std::vector<RefusedText> kept;
  // The set folds several findings at the same entry into one removal and orders entries by module
  // pointer, variable and entry index.
  std::set<Entry> entries;
  for (DocumentFinding& finding : policy_text_findings(add)) {
    std::optional<Entry> entry = entry_at(add, finding.place);
    if (entry) entries.insert(*entry);
    (entry ? removed : kept).push_back({std::move(finding), entry.has_value()});
  }
  // From the last entry back, so that the indexes of those before stay right.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    // Erasing list entries never moves modules or variables, so the module pointers and variable
    // indexes stay valid during the loop.
    auto [module, variable, entry] = *it;
    remove_entry(module->variables[variable].value, entry);
  }
  // Removed findings come first, then kept ones, each group in the order policy_text_findings gave
  // them.
  removed.insert(removed.end(), std::make_move_iterator(kept.begin()),
                 std::make_move_iterator(kept.end()));
  return removed;
}

std::string merge_warning_line(const std::string& path, const LeftOut& left_out) {
  return escape_control_characters("merge: " + path + ": " + left_out.message +
                                   "; nothing of it was merged");
}

std::string merge_warning_line(const std::string& path, const RefusedText& refused) {
  return escape_control_characters(
      "merge: " + path + ": " + refused.finding.message +
      (refused.removed ? "; it was not merged" : "; a sync refuses the merged scene"));
}

}  // namespace trelis::tool
