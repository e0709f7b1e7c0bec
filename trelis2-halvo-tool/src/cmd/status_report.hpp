// The state of the box scene that `status` shows, and its two renderings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "sync/sync.hpp"

namespace trelis::tool {

enum class FrameworkState {
  Active,    // the status file holds a number other than 0
  Inactive,  // it holds 0 or anything but a number, or there is none
  Unknown,   // it exists but this user cannot read it
};

// What the scene document holds.
struct SceneCounts {
  std::size_t hidden_boxes = 0;
  std::size_t shown_boxes = 0;
  std::size_t protected_users = 0;
  bool operator==(const SceneCounts&) const = default;
};

struct StatusReport {
  FrameworkState framework = FrameworkState::Unknown;
  // The configured status of the box module (0 to 2), or why it could not be read.
  std::expected<std::int32_t, std::string> box_module{std::unexpect, ""};
  std::optional<SceneCounts> counts;  // absent when the scene could not be read
  SystemEdition edition = SystemEdition::Desktop;
  std::string plugin_manager;  // where the plug-in manager library is looked for
  bool plugin_manager_present = false;
  PolicyTextState policy_text = PolicyTextState::Unknown;
  std::optional<std::string> scene_error;  // why the scene could not be read
};

// "active", "inactive" or "unknown".
std::string framework_state_name(FrameworkState state);

// "current", "stale", "missing" or "unknown".
std::string policy_text_state_name(PolicyTextState state);

// The report as an aligned table of labels and values, one line each, for people. Never fails.
std::string status_table(const StatusReport& report);

// The report as one JSON object with fixed keys and a final newline, for scripts: "framework",
// "box_module_status", "box_module_problem", "hidden_boxes", "shown_boxes", "protected_users",
// "edition", "plugin_manager", "plugin_manager_present", "policy_text", "scene_error" (null
// where the report has no value). Never fails.
std::string status_json(const StatusReport& report);

}  // namespace trelis::tool
