// Switching the box module.
#pragma once

#include <cstdint>

#include "error/error.hpp"
#include "journal/entry.hpp"

namespace trelis {

// Sets the box module's `enabled` and `interactive` from `status` (ModuleStatus: off; on; on with
// "authorize"; on with "notice") and commits it as a change of its switch with `sync` (a scene
// edit). Fails with "status invalid" for any other status (nothing read), a load
// failure, "error when get module " without a box module, or the commit's chain under "when
// updating module status".
// `what`: the change asked for, as the journal records it.
[[nodiscard]] Status set_module_status(std::uint32_t status, std::uint32_t sync,
                                       JournalOperation what);

}  // namespace trelis
