// What a document laid over a base contributes nothing with, or must not contribute: the warnings
// that merge prints and that check reports with their place.
#pragma once

#include <string>
#include <vector>

#include "document/document.hpp"

namespace trelis::tool {

// One part of a document given with -a that a merge leaves out: its place in that document and
// what it is, for example
//   module "box_ctl" is not in the base document
//   module "boxctl": variable "user_protected" is not in the base document
//   module "boxctl": variable "user_protect" is a list of kind "username" in the base document
//   and a text here
// Texts of the document are quoted as shown_text quotes them.
struct LeftOut {
  DocumentPlace place;
  std::string message;
};

// What laying `add` over `base` (merge_policy) leaves out, in the order of `add`'s model: every
// module, at any depth, whose key the base's module map at that place does not have; in each
// module both have, every variable whose name no variable of the base's module has, every
// variable whose value is of another kind than the base's, and every variable of a kind that is
// never merged (pvid, netcard). Never fails.
[[nodiscard]] std::vector<LeftOut> left_out_of_merge(const Policy& base, const Policy& add);

// Removes from `add` every list entry that policy_text_findings finds (a user or box name that
// the library would refuse, or a text that would break the policy text), so that no merge brings
// it into the scene, and returns every finding: those it removed, then the others (which a merge
// keeps and a sync refuses), each with whether it was removed. Never fails.
struct RefusedText {
  DocumentFinding finding;
  bool removed = false;
};
[[nodiscard]] std::vector<RefusedText> remove_refused_entries(Policy& add);

// The line merge prints for a warning about the document at `path`:
//   merge: <path>: <message>; nothing of it was merged
// (for a removed entry "; it was not merged", for a refused text that was kept "; a sync refuses
// the merged scene"), its control characters escaped.
std::string merge_warning_line(const std::string& path, const LeftOut& left_out);
std::string merge_warning_line(const std::string& path, const RefusedText& refused);

}  // namespace trelis::tool
