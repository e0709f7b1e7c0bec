// What the box module of a scene document says about itself.
#pragma once

#include <cstdint>

#include "document/policy.hpp"

namespace trelis {

// The configured status of the box module `box`: 0 when it is disabled, 2 when it is enabled
// with "authorize", 1 otherwise (a status of 3, "notice", reads back as 1). Never fails.
std::int32_t configured_module_status(const Module& box);

}  // namespace trelis
