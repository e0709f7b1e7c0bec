// Merging the scene's plug-in policies through the plug-in manager library.
#pragma once

#include <optional>
#include <string>

#include "error/error.hpp"
#include "sync/deployment.hpp"

namespace trelis {

// Loads libtrelis_scene_pluginmgr.so.0 from the edition's library directory, calls
// trelis2_scene_plugin_merge_policy(scene) and unloads it. Fails with DlopenError, DlsymError
// or MergePolicy (logging what it met), never with context; the call that failed ("dlopen",
// "dlsym" or the merge function with its result) is set in `failed` (when not null).
[[nodiscard]] Status merge_plugin_policy(const std::string& scene, FailedCall* failed = nullptr);

// Why the plug-in manager library at `path` could not serve merge_plugin_policy, found as it would
// find it (loaded with immediate binding, then the merge function looked up) but without calling
// the function or logging: "missing" when there is no such file, "cannot be loaded: " and the
// loader's message, or "lacks trelis2_scene_plugin_merge_policy". Nothing when it can serve.
[[nodiscard]] std::optional<std::string> plugin_manager_problem(const std::string& path);

}  // namespace trelis
