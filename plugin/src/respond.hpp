// The reply dictionaries of the plug-in's operations.
#pragma once

#include <glib.h>

#include "trelis_scene_boxctl_plugin.h"

// A new floating "a{sv}" reply: "code" (int32), then "message" unless `message` is null. `addon`
// is not read. Never null.
[[nodiscard]] TRELIS_PLUGIN_API GVariant* save_and_respond(GVariant* addon, int code,
                                                           const char* message);

// As above, then "data" holding `data` unless it is null; a floating `data` is consumed.
[[nodiscard]] TRELIS_PLUGIN_API GVariant* save_and_respond(GVariant* addon, int code,
                                                           const char* message, GVariant* data);

// save_and_respond with the message "success" when `code` is 0, else `message`.
[[nodiscard]] TRELIS_PLUGIN_API GVariant* save_and_respond_for_code(GVariant* addon, int code,
                                                                    const char* message);
