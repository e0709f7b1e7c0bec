// The fixed paths of the box scene.
#pragma once

namespace trelis::paths {

inline constexpr const char* kSceneDocument = "/etc/trelis-scene/scene/qel_boxctl.json";
inline constexpr const char* kPolicyText = "/etc/trelis-scene/policy/qel_boxctl.policy";
inline constexpr const char* kBasePolicy = "/etc/tarpa/policy/qel_defender.policy";
inline constexpr const char* kFrameworkStatus = "/sys/kernel/security/tarpa/status";
inline constexpr const char* kProductInfo = "/etc/.productinfo";
inline constexpr const char* kToolConfig = "/etc/trelis-scene/config.json";

}  // namespace trelis::paths

namespace trelis {

// The key of the box module in the scene document.
inline constexpr const char* kBoxModule = "boxctl";

// The names of the box module's variables: its box list and its protected users.
inline constexpr const char* kBoxList = "box_list";
inline constexpr const char* kUserProtect = "user_protect";

}  // namespace trelis
