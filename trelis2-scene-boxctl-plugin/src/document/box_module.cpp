#include "document/box_module.hpp"

namespace trelis {

std::int32_t configured_module_status(const Module& box) {
  if (!box.enabled) return 0;
  return box.interactive == Interactive::Authorize ? 2 : 1;
}

}  // namespace trelis
