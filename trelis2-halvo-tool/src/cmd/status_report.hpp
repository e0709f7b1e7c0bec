// The state of the box scene that `status` shows, its two renderings, and the one state that
// `status` answers with.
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
  std::string plugin_manager;           // where the plug-in manager library is looked for
  bool plugin_manager_present = false;  // it loads and has its merge function
  // Why it is not present: "missing", "cannot be loaded: ..." or "lacks <the merge function>".
  std::optional<std::string> plugin_manager_problem;
  PolicyTextState policy_text = PolicyTextState::Unknown;
  std::optional<std::string> scene_error;  // why the scene could not be read
};

// "active", "inactive" or "unknown".
std::string framework_state_name(FrameworkState state);

// "current", "stale", "missing" or "unknown".
std::string policy_text_state_name(PolicyTextState state);

// The one state that `status` answers with, the most serious first, each with its exit status.
enum class SceneState {
  SceneUnreadable,       // 1: the scene document could not be read
  FrameworkInactive,     // 3: the framework is not active
  PluginManagerMissing,  // 4: the plug-in manager library is missing, cannot be loaded or lacks
                         //    its merge function
  PolicyTextMissing,     // 5: there is no policy text
  PolicyTextStale,       // 6: the policy text is not the compiled scene
  Unknown,               // 7: the framework's status or the policy text could not be read
  Ok,                    // 0: none of these
};

// The most serious state that the report shows. Never fails.
[[nodiscard]] SceneState scene_state(const StatusReport& report);

// The state as `status --json` names it: "ok", "scene_unreadable", "framework_inactive",
// "plugin_manager_missing", "policy_text_missing", "policy_text_stale" or "unknown".
[[nodiscard]] std::string scene_state_name(SceneState state);

// The exit status of `status` in that state: 0, 1, or 3 to 7.
[[nodiscard]] int scene_state_exit_status(SceneState state);

// The report as an aligned table of labels and values, one line each, for people. Never fails.
std::string status_table(const StatusReport& report);

// The report as one JSON object with fixed keys and a final newline, for scripts: "framework",
// "box_module_status", "box_module_problem", "hidden_boxes", "shown_boxes", "protected_users",
// "edition", "plugin_manager", "plugin_manager_present", "plugin_manager_problem",
// "policy_text", "scene_error" (null
// where the report has no value) and "state" (scene_state_name). Never fails.
std::string status_json(const StatusReport& report);

}  // namespace trelis::tool
