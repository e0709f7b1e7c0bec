// The check that refuses a document whose texts would break the line structure of its policy text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "document/document_place.hpp"
#include "document/policy.hpp"

namespace trelis {

// The first text of `policy` that the compiler would copy into the policy text and that would
// break its line structure: a line break, carriage return or NUL anywhere, a double quote in a
// value written between double quotes, or a "#" or "%" at the start of a rule's operation, which
// begins its line and would make it read as a marker line; or the func of the rule whose
// substitution would take the document beyond kMaxSubstitutionBytes (its cost computed before
// anything longer is built). Returns a message naming the module (its key path), the field and
// the text (each text cut as shown_text cuts it), for example
//   module "boxctl": variable "user_protect": value "a\"b" holds a double quote
//   module "net": rule 2: func "@@f1@@" holds placeholders that make func substitution search
//   and build more than 16 MiB of text
// or nothing when the document compiles safely. Box rules and the rules of a "boxctl" module are
// checked whether or not the box module is enabled, so switching it never turns an accepted
// document into a refused one. Never fails.
[[nodiscard]] std::optional<std::string> find_unsafe_policy_text(const Policy& policy);

// Every text that find_unsafe_policy_text looks for, in the same order (the first is the one it
// returns), each with its message and its place in the document: the key of a module, or the
// field or list entry that holds the text. Never fails.
[[nodiscard]] std::vector<DocumentFinding> find_all_unsafe_policy_text(const Policy& policy);

}  // namespace trelis
