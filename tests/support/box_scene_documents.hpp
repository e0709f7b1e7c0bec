// Scenes for the tests of the box module's edits: a scene whose box module holds given variables,
// the scenes an edit of one of its lists cannot work on, and the outcome of an edit as text.
#pragma once

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "document/policy.hpp"
#include "document/scene_paths.hpp"
#include "error/error.hpp"

namespace trelis::testing {

inline Module box_module(std::vector<Variable> variables) {
  Module module;
  module.type = "boxctl";
  module.enabled = true;
  module.variables = std::move(variables);
  return module;
}

// A scene whose top-level box module holds `variables`.
inline Policy box_scene(std::vector<Variable> variables) {
  Policy policy;
  policy.scene = "sm";
  policy.enabled = true;
  policy.modules.push_back({kBoxModule, box_module(std::move(variables))});
  return policy;
}

inline Variable box_list(std::vector<BoxItem> boxes) {
  return {kBoxList, vars::Box{std::move(boxes)}};
}

inline Variable user_protect(std::vector<std::string> users) {
  return {kUserProtect, vars::Username{std::move(users)}};
}

// "succeeded", or the failure's chain and result code: "text: text (code N)".
inline std::string outcome(const Status& status) {
  if (status) return "succeeded";
  return status.error().joined() + " (code " + std::to_string(failure_code(status.error())) + ")";
}

// A scene that an edit of the list `variable` cannot work on.
struct BrokenScene {
  std::string name;
  Policy policy;
  bool lacks_module;  // no top-level box module; else the module lacks the list

  // The outcome of an edit that fails under `context`.
  std::string failure(const std::string& context, const std::string& variable) const {
    if (lacks_module) return "box module not found (code 1)";
    return context + ": Variable " + variable + " not found (code -3)";
  }
};

// The scenes without a box module or without its list `variable` (box_list or user_protect).
inline std::vector<BrokenScene> scenes_without(const std::string& variable) {
  const bool boxes = variable == kBoxList;
  Policy nested;
  nested.modules.push_back({"other", box_module({})});
  nested.modules[0].module.modules.push_back(
      {kBoxModule, box_module({box_list({{"alice", "work", true}}), user_protect({"alice"})})});
  Policy renamed = box_scene({box_list({}), user_protect({})});
  renamed.modules[0].key = "Boxctl";
  std::string upper_case = variable;
  for (char& c : upper_case) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return {
      {"no module", Policy{}, true},
      {"the box module only inside another module", nested, true},
      {"the box module under a key in another case", renamed, true},
      {"no variables", box_scene({}), false},
      {"only the other list", box_scene({boxes ? user_protect({"alice"}) : box_list({})}), false},
      {"the list as text", box_scene({{variable, vars::Text{"alice"}}}), false},
      {"the list of the other list's kind",
       box_scene({boxes ? Variable{variable, vars::Username{{"alice"}}}
                        : Variable{variable, vars::Box{{{"alice", "work", true}}}}}),
       false},
      {"the list's name in another case",
       box_scene({boxes ? Variable{upper_case, vars::Box{{{"alice", "work", true}}}}
                        : Variable{upper_case, vars::Username{{"alice"}}}}),
       false},
  };
}

}  // namespace trelis::testing
