// The hide attribute of a set-attribute request.
#pragma once

#include <optional>

#include "trelis_scene_boxctl_plugin.h"

// `attr` when it is present and 0 or 1; empty otherwise.
[[nodiscard]] TRELIS_PLUGIN_API std::optional<int> parseBoxAttr(std::optional<int> attr);
