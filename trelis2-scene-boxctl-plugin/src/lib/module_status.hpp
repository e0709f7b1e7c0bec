// Finding modules and the configured status of the box module.
#pragma once

#include <cstdint>
#include <string_view>

#include "document/policy.hpp"
#include "error/error.hpp"

namespace trelis {

// The module at a dotted path ("boxctl", "a.b"), looked up from the document's top-level
// modules; null when a component is missing.
Module* find_module(Policy& policy, std::string_view path);
const Module* find_module(const Policy& policy, std::string_view path);

// 0 when the box module is disabled, 2 when enabled with "authorize", 1 otherwise. Fails on a
// load failure, or with "get module failed" when the document has no box module.
[[nodiscard]] Result<std::int32_t> module_status_of();

}  // namespace trelis
