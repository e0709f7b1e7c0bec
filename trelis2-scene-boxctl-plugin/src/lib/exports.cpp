// The exported C functions of the box-control library.
#include "trelis_scene_boxctl.h"

#include "lib/caller_operation.hpp"
#include "lib/export_frame.hpp"
#include "lib/module_status.hpp"
#include "lib/module_status_edit.hpp"
#include "lib/result_code.hpp"
#include "log/syslog_writer.hpp"
#include "sync/framework_status.hpp"

using namespace trelis;

namespace {

// A failed status query must not answer a valid status: it logs the chain and answers -100.
int status_or_failure(const Result<std::int32_t>& status) {
  if (status) return *status;
  log_error_chain(status.error());
  return kUnavailable;
}

}  // namespace

extern "C" {

int trelis_scene_box_get_module_status(const AddonInfo* /*addon*/) {
  return guarded([]() -> int {
    if (framework_status() == 0) return TRELIS_SCENE_BOX_MODULE_OFF;
    return status_or_failure(module_status_of());
  });
}

int trelis_scene_box_get_module_status_from_conf(const AddonInfo* /*addon*/) {
  return guarded([]() -> int { return status_or_failure(module_status_of()); });
}

int trelis_scene_box_set_module_status(int status, const AddonInfo* addon) {
  const void* caller = __builtin_return_address(0);
  return guarded([&]() -> int {
    auto value = static_cast<std::uint32_t>(status);
    // An invalid status is refused first, without reading addon.
    if (addon == nullptr && value < 4) return refuse_null_addon();
    return result_code(
        set_module_status(value, addon != nullptr ? addon->sync : 0,
                          caller_operation(caller, "set_module_status", {std::to_string(status)})));
  });
}

}  // extern "C"
