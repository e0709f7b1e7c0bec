#include "compiler/path_names.hpp"

#include <string>
#include <string_view>

#include "document/names.hpp"
#include "document/scene_paths.hpp"
#include "text/quoting.hpp"

namespace trelis {
namespace {

class NameChecker {
 public:
  std::vector<DocumentFinding> found;

  void modules(const std::vector<NamedModule>& map, const std::string& parent_path,
               const std::vector<std::string>& parent_place) {
    for (const NamedModule& entry : map) {
      const std::string path = parent_path.empty() ? debug_quoted(entry.key)
                                                   : parent_path + "/" + debug_quoted(entry.key);
      std::vector<std::string> place = parent_place;
      place.push_back("modules");
      place.push_back(entry.key);
      module(entry.module, "module " + path, place);
      modules(entry.module.modules, path, place);
    }
  }

 private:
  void module(const Module& module, const std::string& where,
              const std::vector<std::string>& place) {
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
      const std::string variable_where = where + ": variable " + debug_quoted(variable.name);
      std::vector<std::string> list = place;
      list.insert(list.end(), {"variables", std::to_string(i), "value", "value"});
      if (const auto* boxes = std::get_if<vars::Box>(&variable.value)) {
        for (std::size_t n = 0; n < boxes->value.size(); ++n) {
          const BoxItem& item = boxes->value[n];
          check(variable_where, n, "user name", item.username, list, "username");
          check(variable_where, n, "box name", item.box_name, list, "box");
        }
      }
      const auto* users = std::get_if<vars::Username>(&variable.value);
      if (&variable == protected_users && users != nullptr) {
        for (std::size_t n = 0; n < users->value.size(); ++n) {
          check(variable_where, n, "user name", users->value[n], list, {});
        }
      }
    }
  }

  // Records the entry `index` of a list when `name` is refused; `field` is the member of the
  // entry that holds it, if the entry is a record.
  void check(const std::string& where, std::size_t index, std::string_view what,
             std::string_view name, const std::vector<std::string>& list, std::string_view field) {
    std::optional<std::string> reason = invalid_name_reason(name);
    if (!reason) return;
    DocumentPlace place{list};
    place.path.push_back(std::to_string(index));
    if (!field.empty()) place.path.emplace_back(field);
    found.push_back({std::move(place), where + ": entry " + std::to_string(index + 1) + ": " +
                                           std::string(what) + " " + shown_name(name) + ": " +
                                           *reason});
  }
};

}  // namespace

std::vector<DocumentFinding> find_invalid_path_names(const Policy& policy) {
  NameChecker checker;
  checker.modules(policy.modules, "", {});
  return std::move(checker.found);
}

}  // namespace trelis
