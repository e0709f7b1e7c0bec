#include "export_guard.hpp"

#include "plugin_error.hpp"
#include "respond.hpp"

namespace {

// The code of a failure of no known kind, as the library answers it.
constexpr int kUnknownFailure = -100;

}  // namespace

void log_operation_exception(const char* what) noexcept {
  g_message("box-scene plug-in: an operation failed with an exception: %s", what);
}

GVariant* unknown_failure_reply(GVariant* addon) noexcept {
  try {
    PluginError error{kUnknownFailure};
    return save_and_respond(addon, error.code, error.message());
  } catch (...) {
    return nullptr;
  }
}
