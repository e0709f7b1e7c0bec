// What the policy text of a scene document is: whether the document can be compiled, and
// whether the stored policy text is its compilation.
#pragma once

#include <vector>

#include "document/document_place.hpp"
#include "document/policy.hpp"

namespace trelis {

enum class PolicyTextState {
  Current,  // the policy text file equals the compiled scene byte for byte
  Stale,    // it differs from the compiled scene
  Missing,  // there is no policy text file
  Unknown,  // it cannot be read, or the scene cannot be
};

// What is wrong with `policy` as the source of a policy text, each problem with its place in the
// document: every text that would break the policy text's line structure, the first of which a
// publication refuses, then every user or box name that the policy text makes a path of and that
// the library would refuse (find_invalid_path_names) and that holds no unsafe text. A document
// without unsafe text is then compiled as a publication compiles it, into nothing: compiling it
// fails in no other way. Empty when nothing is wrong. Never fails.
std::vector<DocumentFinding> policy_text_findings(const Policy& policy);

// The stored policy text file against the compilation of `compiled` (null: the scene could not
// be read); Stale, compiling nothing, when the document's func substitution is beyond its bound
// (substitution_fits). Never fails: an unreadable file is Unknown.
PolicyTextState policy_text_state(const Policy* compiled);

}  // namespace trelis
