// What the box module of a scene document says about itself.
#pragma once

#include <cstdint>

#include "document/policy.hpp"
#include "trelis_scene_boxctl.h"

namespace trelis {

// The statuses of the box module, as the public header names them.
enum ModuleStatus : std::int32_t {
  kModuleOff = TRELIS_SCENE_BOX_MODULE_OFF,
  kModuleOn = TRELIS_SCENE_BOX_MODULE_ON,
  kModuleAuthorize = TRELIS_SCENE_BOX_MODULE_AUTHORIZE,  // on, asking for authorisation
  kModuleNotice = TRELIS_SCENE_BOX_MODULE_NOTICE,        // on, with notice; reads back as on
};

// The configured status of the box module `box`: kModuleOff when it is disabled, kModuleAuthorize
// when it is enabled with "authorize", kModuleOn otherwise (kModuleNotice reads back as on).
// Never fails.
std::int32_t configured_module_status(const Module& box);

}  // namespace trelis
