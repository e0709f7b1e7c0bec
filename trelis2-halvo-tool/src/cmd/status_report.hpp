// The state of the box scene that `status` shows, its table, and the one state that `status`
// answers with.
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

// What the scene journal says, where there is one and this user may read it (root).
struct JournalStatus {
  std::string last_change_time;  // RFC 3339, UTC
  std::string last_change_by;    // "uid 0 login 1000 /usr/bin/tansel"
  // Whether the newest entry that ran a deployment succeeded; none when no entry ran one.
  std::optional<bool> last_deployment_succeeded;
  std::string failed_call;  // its failed call and code, "deployPolicy returned -7", when known
  // The policy text on disk is not the one the last successful deployment brought into force
  // (changed by hand, or a sync is pending).
  bool policy_text_not_deployed = false;
  bool operator==(const JournalStatus&) const = default;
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
  std::optional<JournalStatus> journal;    // none: no journal, or not readable by this user
};

// "active", "inactive" or "unknown".
std::string framework_state_name(FrameworkState state);

// "current", "stale", "missing" or "unknown".
std::string policy_text_state_name(PolicyTextState state);

// The one state that `status` answers with, the most serious first, each with its exit status.
enum class SceneState {
  SceneUnreadable,        // 1: the scene document could not be read
  FrameworkInactive,      // 3: the framework is not active
  PluginManagerMissing,   // 4: the plug-in manager library is missing, cannot be loaded or lacks
                          //    its merge function
  DeploymentFailed,       // 8: the last deployment the journal recorded failed
  PolicyTextMissing,      // 5: there is no policy text
  PolicyTextStale,        // 6: the policy text is not the compiled scene
  PolicyTextNotDeployed,  // 9: the policy text is not the one last deployed
  Unknown,                // 7: the framework's status or the policy text could not be read
  Ok,                     // 0: none of these
};

// The most serious state that the report shows. Never fails.
[[nodiscard]] SceneState scene_state(const StatusReport& report);

// The state as `status --json` names it: "ok", "scene_unreadable", "framework_inactive",
// "plugin_manager_missing", "deployment_failed", "policy_text_missing", "policy_text_stale",
// "policy_text_not_deployed" or "unknown".
[[nodiscard]] std::string scene_state_name(SceneState state);

// The exit status of `status` in that state: 0, 1, or 3 to 9.
[[nodiscard]] int scene_state_exit_status(SceneState state);

// The report as an aligned table of labels and values, one line each, for people. Never fails.
std::string status_table(const StatusReport& report);

}  // namespace trelis::tool
