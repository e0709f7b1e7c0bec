// Clearing the box list and the protected-user list.
#pragma once

#include <optional>
#include <string>

#include "document/policy.hpp"
#include "error/error.hpp"

namespace trelis {

// Removes every box entry, or every entry of `username`; in memory only. Fails with "box module
// not found", or VariableNotFound("box_list") under "when matching box".
[[nodiscard]] Status clear_box_list(Policy& policy, const std::optional<std::string>& username);

// Removes every protected user; in memory only. Fails with "box module not found", or
// VariableNotFound("user_protect") under "when removing user protect".
[[nodiscard]] Status clear_user_protect(Policy& policy);

}  // namespace trelis
