// The response record the host may receive from plug-ins, and its release.
#pragma once

#include <cstdint>

#include <glib.h>

#include "trelis_scene_boxctl_plugin.h"

// A heap record (allocated with malloc) owned by the host. This plug-in creates none.
struct PluginResponse {
  std::uint64_t header;  // the host's own field; not released
  char* message;         // allocated with malloc, or null
  GVariant* data;        // one reference, or null
};

// Releases `response`: frees its message, unrefs its data and frees the record itself. A null
// pointer is ignored.
TRELIS_PLUGIN_API void free_plugin_response(PluginResponse* response);
