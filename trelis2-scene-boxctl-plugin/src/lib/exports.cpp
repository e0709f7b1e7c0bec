// The exported C functions of the box-control library.
#include "trelis_scene_boxctl.h"

#include "error/result_code.hpp"
#include "lib/export_frame.hpp"
#include "lib/module_status.hpp"

using namespace trelis;

namespace {

// A failed status query must not answer a valid status: it logs the chain and answers -100.
int status_or_failure(const Result<std::int32_t>& status) {
  if (status) return *status;
  log_error_chain(status.error());
  return -100;
}

}  // namespace

extern "C" {

int trelis_scene_box_get_module_status_from_conf(const AddonInfo* /*addon*/) {
  return guarded([] { return status_or_failure(module_status_of()); });
}

}  // extern "C"
