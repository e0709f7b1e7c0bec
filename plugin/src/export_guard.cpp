/*
 * Out-of-line parts of the guard: logging an escaped exception and building the unknown-failure
 * reply. Any exception thrown while building that reply is swallowed and turned into null, so the
 * noexcept promise holds.
 */
#include "export_guard.hpp"

#include "plugin_error.hpp"
#include "respond.hpp"
#include "trelis_scene_boxctl.h"

void log_operation_exception(const char* what) noexcept {
  g_message("box-scene plug-in: an operation failed with an exception: %s", what);
}

GVariant* unknown_failure_reply(GVariant* addon) noexcept {
  try {
    PluginError error{TRELIS_SCENE_BOX_ERR_UNAVAILABLE};
    return save_and_respond(addon, error.code, error.message());
  } catch (...) {
    return nullptr;
  }
}
