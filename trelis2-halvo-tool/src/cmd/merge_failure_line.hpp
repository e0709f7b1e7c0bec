// The line that `merge --verbose` adds to a failure to load a document given with -a, whose error
// chain's texts name the file only as a base ("failed to load base_on policy from FILE") or not at
// all.
#pragma once

#include <optional>
#include <string>

#include "error/error.hpp"

namespace trelis::tool {

// "merge: FILE was given with -a" when `error` is a merge's failure to load FILE, a document given
// with -a (as merge_policies reports it: kToAddContext in front, naming FILE as its path field);
// nothing for any other failure. Never fails.
std::optional<std::string> merge_failure_line(const Error& error);

}  // namespace trelis::tool
