// Whether the stored policy text is the compilation of a scene document.
#pragma once

#include "document/policy.hpp"

namespace trelis {

enum class PolicyTextState {
  Current,  // the policy text file equals the compiled scene byte for byte
  Stale,    // it differs from the compiled scene
  Missing,  // there is no policy text file
  Unknown,  // it cannot be read, or the scene cannot be
};

// The stored policy text file against the compilation of `compiled` (null: the scene could not
// be read); Stale, compiling nothing, when the document's func substitution is beyond its bound
// (substitution_fits). Never fails: an unreadable file is Unknown.
PolicyTextState policy_text_state(const Policy* compiled);

}  // namespace trelis
