// Names that enter the scene through the library: refused before anything is written.
#pragma once

#include <optional>
#include <string_view>

#include "document/names.hpp"

namespace trelis {

// Checks `name` for the argument `what` ("user name", "box name") with invalid_name_reason: logs
// the refusal and returns -1, or nothing when the name is accepted.
std::optional<int> refuse_invalid_name(std::string_view what, std::string_view name);

}  // namespace trelis
