// The exported C functions of the box-control library.
#include "trelis_scene_boxctl.h"

#include "document/box_module.hpp"
#include "lib/caller_operation.hpp"
#include "lib/export_frame.hpp"
#include "lib/module_status.hpp"
#include "lib/module_status_edit.hpp"
#include "lib/result_code.hpp"
#include "log/syslog_writer.hpp"
#include "sync/deployment.hpp"
#include "sync/framework_status.hpp"

using namespace trelis;

namespace {

// The status, or for a failure the answer of a failed query (query_failure), never a status.
int status_or_failure(const Result<std::int32_t>& status) {
  return status ? *status : query_failure(status.error());
}

}  // namespace

extern "C" {

int trelis_scene_box_get_module_status(const AddonInfo* /*addon*/) {
  return guarded([]() -> int {
    if (framework_status() == 0) return kModuleOff;
    return status_or_failure(module_status_of());
  });
}

int trelis_scene_box_get_module_status_from_conf(const AddonInfo* /*addon*/) {
  return guarded([]() -> int { return status_or_failure(module_status_of()); });
}

int trelis_scene_box_set_module_status(int status, const AddonInfo* addon) {
  const void* caller = __builtin_return_address(0);
  return guarded([&]() -> int {
    // An invalid status is refused first, without reading addon.
    const bool known = status >= kModuleOff && status <= kModuleNotice;
    if (addon == nullptr && known) return refuse_null_addon();
    const std::uint32_t sync = addon != nullptr ? addon->sync : std::uint32_t{kSyncAutomatic};
    return result_code(
        set_module_status(static_cast<std::uint32_t>(status), sync,
                          caller_operation(caller, "set_module_status", {std::to_string(status)})));
  });
}

}  // extern "C"
