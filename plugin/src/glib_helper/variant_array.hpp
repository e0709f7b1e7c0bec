// Walks the elements of a GVariant array.
#pragma once

#include <functional>

#include <glib.h>

#include "trelis_scene_boxctl_plugin.h"

namespace glib_helper::variant_array {

// Calls `visit` with each element of `array` and its index (from 0), in order, until a call
// returns false. The element is released after the call (`visit` refs it to keep it). Returns
// the number of elements passed; -1 when `array` is null, -2 when it is not an array. `array` is
// only read (a floating reference stays floating).
TRELIS_PLUGIN_API long loopWhile(GVariant* array, std::function<bool(long, GVariant*)> visit);

}  // namespace glib_helper::variant_array
