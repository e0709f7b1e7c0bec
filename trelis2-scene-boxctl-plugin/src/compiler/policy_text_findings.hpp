// What is wrong with a scene document as the source of its policy text, each problem with its
// place in the document.
#pragma once

#include <vector>

#include "document/document_place.hpp"
#include "document/policy.hpp"

namespace trelis {

// What is wrong with `policy` as the source of a policy text, each problem with its place in the
// document: every text that would break the policy text's line structure, the first of which a
// publication refuses, then every user or box name that the policy text makes a path of and that
// the library would refuse (find_invalid_path_names) and that holds no unsafe text. A document
// without unsafe text is then compiled as a publication compiles it, into nothing: compiling it
// fails in no other way. Empty when nothing is wrong. Never fails.
std::vector<DocumentFinding> policy_text_findings(const Policy& policy);

}  // namespace trelis
