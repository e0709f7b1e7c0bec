// The configured status of the box module, read from the scene document.
#pragma once

#include <cstdint>

#include "error/error.hpp"

namespace trelis {

// The configured status of the scene document's box module (configured_module_status). Fails on
// a load failure, or with "get module failed" when the document has no box module.
[[nodiscard]] Result<std::int32_t> module_status_of();

}  // namespace trelis
