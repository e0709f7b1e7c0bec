/*
 * Turns a module's enabled flag and interaction mode into its public status number.
 */
#include "document/box_module.hpp"

namespace trelis {

std::int32_t configured_module_status(const Module& box) {
  if (!box.enabled) return kModuleOff;
  return box.interactive == Interactive::Authorize ? kModuleAuthorize : kModuleOn;
}

}  // namespace trelis
