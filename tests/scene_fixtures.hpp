// Scene documents and library calls shared by the sandbox tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/policy.hpp"
#include "document/policy_json.hpp"
#include "run.hpp"
#include "sandbox.hpp"

namespace trelis::testing {

// A scene "demo" whose box module (key and type "boxctl") holds `variables` (the contents of
// its JSON array of variables).
inline std::string scene_with_variables(const std::string& variables, bool enabled = true,
                                        const std::string& interactive = "disabled") {
  return R"({
  "scene": "demo",
  "enabled": true,
  "addon": "",
  "priority": 5,
  "audit": false,
  "interactive": "disabled",
  "third_party": false,
  "version": 1,
  "modules": {
    "boxctl": {
      "type": "boxctl",
      "enabled": )" +
         std::string(enabled ? "true" : "false") + R"(,
      "interactive": ")" +
         interactive + R"(",
      "modules": {},
      "rules": [],
      "variables": [)" +
         variables + R"(],
      "addon": ""
    }
  }
})";
}

// The variable "box_list" holding `boxes` (contents of the JSON array).
inline std::string box_list_variable(const std::string& boxes) {
  return R"({"name": "box_list", "value": {"type": "box", "value": [)" + boxes + "]}}";
}

// The variable "user_protect" holding `users` (contents of the JSON array).
inline std::string user_protect_variable(const std::string& users) {
  return R"({"name": "user_protect", "value": {"type": "username", "value": [)" + users + "]}}";
}

// One box entry as JSON.
inline std::string box(const std::string& user, const std::string& name, bool hide) {
  return R"({"username": ")" + user + R"(", "box": ")" + name + R"(", "hide": )" +
         (hide ? "true" : "false") + "}";
}

// A scene "demo" whose box module has the given switch, box list and protected users, e.g.
// box_scene(true, "disabled", box("alice", "work", true), R"("alice", "bob")").
inline std::string box_scene(bool enabled = true, const std::string& interactive = "disabled",
                             const std::string& boxes = "", const std::string& users = "") {
  return scene_with_variables(box_list_variable(boxes) + ",\n" + user_protect_variable(users),
                              enabled, interactive);
}

// A scene "demo" whose box list and protected users hold names that the library refuses: lines
// 18 to 20 hold the boxes of "../../etc" (named "") and "a<TAB>b", and the users "" and "..".
inline std::string scene_with_bad_names() {
  return box_scene(true, "disabled",
                   box("alice", "work", true) + ",\n" + box("../../etc", "", false) + ",\n" +
                       box("a\\tb", "x", true),
                   R"("bob", "", "..")");
}

// A scene "demo" with no box module.
inline std::string scene_without_box_module() {
  return R"({"scene": "demo", "enabled": true, "addon": "", "priority": 5, "audit": false,
    "interactive": "disabled", "third_party": false, "version": 1,
    "modules": {"net": {"type": "netctl", "enabled": true, "interactive": "notice",
      "modules": {}, "rules": [], "variables": [], "addon": ""}}})";
}

// The box list and the protected users of a saved scene.
inline std::vector<BoxItem> saved_boxes(const std::string& json) {
  Policy policy = parse_policy(json).value();
  return std::get<vars::Box>(find_variable(*find_in(policy.modules, "boxctl"), "box_list")->value)
      .value;
}
inline std::vector<std::string> saved_users(const std::string& json) {
  Policy policy = parse_policy(json).value();
  return std::get<vars::Username>(
             find_variable(*find_in(policy.modules, "boxctl"), "user_protect")->value)
      .value;
}

inline constexpr const char* kSceneDocument = "/etc/trelis-scene/scene/qel_boxctl.json";
inline constexpr const char* kPolicyText = "/etc/trelis-scene/policy/qel_boxctl.policy";
inline constexpr const char* kBasePolicy = "/etc/tarpa/policy/qel_defender.policy";

// Runs the call tool from `tool` (the permitted path by default) and returns what it printed.
inline RunResult call_library(const std::vector<std::string>& args,
                              const std::string& tool = kCallTool) {
  std::vector<std::string> argv{tool};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv);
}

// The number the export returned; fails the test when the tool did not print one.
inline int library_result(const RunResult& result) {
  if (result.exit_code != 0 || result.out.empty()) {
    ADD_FAILURE() << "call tool failed (" << result.exit_code << "): " << result.err;
    return 0x7fffffff;
  }
  return std::stoi(result.out);
}

inline int call(const std::vector<std::string>& args) {
  return library_result(call_library(args));
}

}  // namespace trelis::testing
