// The protected-user list: the variable `user_protect` of the box module.
#pragma once

#include <string>
#include <vector>

#include "document/policy.hpp"
#include "error/error.hpp"

namespace trelis {

enum class UserProtectEdit { Add, Remove };

// Adds the name at the end (when not listed) or removes its first occurrence (when listed); in
// memory only. Fails with "box module not found", or VariableNotFound("user_protect") under
// "when operating user protect list".
[[nodiscard]] Status edit_user_protect(UserProtectEdit mode, Policy& policy,
                                       const std::string& name);

// The protected-user list of the document. Fails like edit_user_protect, under "when reading user
// protect list".
[[nodiscard]] Result<const std::vector<std::string>*> read_user_protect(const Policy& policy);

// The list for editing, failing as above under `context`.
[[nodiscard]] Result<std::vector<std::string>*> user_protect_of(Policy& policy,
                                                                const std::string& context);

}  // namespace trelis
