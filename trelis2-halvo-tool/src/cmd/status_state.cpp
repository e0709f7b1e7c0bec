// The one state that `status` answers with: which one wins, its name and its exit status.
#include <array>

#include "cmd/status_report.hpp"

namespace trelis::tool {
namespace {

struct StateRow {
  SceneState state;
  const char* name;
  int exit_status;
};

// Each state, the most serious first, with its name and exit status.
constexpr std::array<StateRow, 9> kStates = {{
    {SceneState::SceneUnreadable, "scene_unreadable", 1},
    {SceneState::FrameworkInactive, "framework_inactive", 3},
    {SceneState::PluginManagerMissing, "plugin_manager_missing", 4},
    {SceneState::DeploymentFailed, "deployment_failed", 8},
    {SceneState::PolicyTextMissing, "policy_text_missing", 5},
    {SceneState::PolicyTextStale, "policy_text_stale", 6},
    {SceneState::PolicyTextNotDeployed, "policy_text_not_deployed", 9},
    {SceneState::Unknown, "unknown", 7},
    {SceneState::Ok, "ok", 0},
}};

// A linear search of the nine rows. A state with no row falls back to the last row, so its name is
// "ok" and its exit status is 0.
const StateRow& row_of(SceneState state) {
  for (const StateRow& row : kStates) {
    if (row.state == state) return row;
  }
  return kStates.back();
}

}  // namespace

// The order of the checks decides which state wins when several hold, and it matches the order of
// kStates. For example, a report with both a scene_error and an inactive framework gives
// SceneUnreadable, exit status 1.
SceneState scene_state(const StatusReport& report) {
  if (report.scene_error) return SceneState::SceneUnreadable;
  if (report.framework == FrameworkState::Inactive) return SceneState::FrameworkInactive;
  if (!report.plugin_manager_present) return SceneState::PluginManagerMissing;
  // This comparison of the optional to false holds only when a deployment is recorded and it
  // failed. A journal with no recorded deployment passes on to the policy text checks.
  if (report.journal && report.journal->last_deployment_succeeded == false)
    return SceneState::DeploymentFailed;
  if (report.policy_text == PolicyTextState::Missing) return SceneState::PolicyTextMissing;
  if (report.policy_text == PolicyTextState::Stale) return SceneState::PolicyTextStale;
  if (report.journal && report.journal->policy_text_not_deployed)
    return SceneState::PolicyTextNotDeployed;
  // Unknown is reached only after every definite problem has been ruled out, so an unknown
  // framework never hides a missing policy text.
  if (report.framework == FrameworkState::Unknown ||
      report.policy_text == PolicyTextState::Unknown) {
    return SceneState::Unknown;
  }
  return SceneState::Ok;
}

std::string scene_state_name(SceneState state) {
  return row_of(state).name;
}

int scene_state_exit_status(SceneState state) {
  return row_of(state).exit_status;
}

}  // namespace trelis::tool
