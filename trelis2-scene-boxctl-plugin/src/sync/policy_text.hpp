// What the policy text of a scene document is: whether the document can be compiled, and
// whether the stored policy text is its compilation.
#pragma once

#include <optional>
#include <string>

#include "document/policy.hpp"

namespace trelis {

enum class PolicyTextState {
  Current,  // the policy text file equals the compiled scene byte for byte
  Stale,    // it differs from the compiled scene
  Missing,  // there is no policy text file
  Unknown,  // it cannot be read, or the scene cannot be
};

// Why `policy` cannot be compiled into a policy text (text that would break its line
// structure), as a publication would refuse it; nothing when it can.
std::optional<std::string> policy_text_problem(const Policy& policy);

// The stored policy text file against the compilation of `compiled` (null: the scene could not
// be read). Never fails: an unreadable file is Unknown.
PolicyTextState policy_text_state(const Policy* compiled);

}  // namespace trelis
