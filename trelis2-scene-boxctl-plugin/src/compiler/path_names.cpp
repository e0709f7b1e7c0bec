#include "compiler/path_names.hpp"

#include <string>
#include <string_view>

#include "compiler/module_place.hpp"
#include "document/names.hpp"
#include "document/scene_paths.hpp"
#include "text/quoting.hpp"

namespace trelis {
namespace {

// The text that says where a name lies and its place are made only for a refused name.
class NameChecker {
 public:
  std::vector<DocumentFinding> found;

  void modules(const std::vector<NamedModule>& map) {
    for (const NamedModule& entry : map) {
      keys_.push_back(&entry.key);
      module(entry.module);
      modules(entry.module.modules);
      keys_.pop_back();
    }
  }

 private:
  void module(const Module& module) {
    const Variable* protected_users = nullptr;
    if (module.type == "boxctl") {
      for (const Variable& variable : module.variables) {
        if (variable.name == kUserProtect) {
          protected_users = &variable;
          break;
        }
      }
    }
    for (std::size_t i = 0; i < module.variables.size(); ++i) {
      const Variable& variable = module.variables[i];
      if (const auto* boxes = std::get_if<vars::Box>(&variable.value)) {
        for (std::size_t n = 0; n < boxes->value.size(); ++n) {
          const BoxItem& item = boxes->value[n];
          check(variable, i, n, "user name", item.username, "username");
          check(variable, i, n, "box name", item.box_name, "box");
        }
      }
      const auto* users = std::get_if<vars::Username>(&variable.value);
      if (&variable == protected_users && users != nullptr) {
        for (std::size_t n = 0; n < users->value.size(); ++n) {
          check(variable, i, n, "user name", users->value[n], {});
        }
      }
    }
  }

  // Records the entry `entry` of the list of the variable at `index` when `name` is refused;
  // `field` is the member of the entry that holds it, if the entry is a record.
  void check(const Variable& variable, std::size_t index, std::size_t entry, std::string_view what,
             std::string_view name, std::string_view field) {
    std::optional<std::string> reason = invalid_name_reason(name);
    if (!reason) return;
    DocumentPlace place = module_place(
        keys_, {"variables", std::to_string(index), "value", "value", std::to_string(entry)});
    if (!field.empty()) place.path.emplace_back(field);
    found.push_back({std::move(place), module_where(keys_) + ": variable " +
                                           shown_text(variable.name) + ": entry " +
                                           std::to_string(entry + 1) + ": " + std::string(what) +
                                           " " + shown_text(name) + ": " + *reason});
  }

  ModuleKeys keys_;  // the keys of the modules being checked, outermost first
};

}  // namespace

std::vector<DocumentFinding> find_invalid_path_names(const Policy& policy) {
  NameChecker checker;
  checker.modules(policy.modules);
  return std::move(checker.found);
}

}  // namespace trelis
