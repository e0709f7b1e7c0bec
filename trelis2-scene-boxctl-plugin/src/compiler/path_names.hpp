// The user and box names that the policy text makes paths of ("/home/<user>/.box/<box>"),
// checked as the library checks the names it is given.
#pragma once

#include <vector>

#include "document/document_place.hpp"
#include "document/policy.hpp"

namespace trelis {

// Every user or box name that the policy text makes a path of and that invalid_name_reason
// refuses, each with its place, in the order of the document's model: the user and box names of
// every box list (a variable of kind box, in any module, written while the box module is on),
// and the users of every module of type "boxctl" that its protected-user rules are written for
// (its first "user_protect" variable, when it is a list of user names). For example
//   module "boxctl": variable "box_list": entry 3: user name "../../etc": it holds "/"
// The compiler writes such names as they are: this check is for people. Never fails.
[[nodiscard]] std::vector<DocumentFinding> find_invalid_path_names(const Policy& policy);

}  // namespace trelis
