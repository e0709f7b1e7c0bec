// The line that `merge --verbose` adds to a failure to load a document given with -a, whose error
// chain names the file only as a base ("failed to load base_on policy from FILE") or not at all.
#pragma once

#include <optional>
#include <string>

#include "cmd/tool_command.hpp"
#include "error/error.hpp"

namespace trelis::tool {

// "merge: FILE was given with -a" when `error` is the failure of a merge of `args` to load FILE,
// a document given with -a (as merge_policies reports it: "failed to load to_add policy" in
// front of the chain that names FILE); nothing for any other failure. Never fails.
std::optional<std::string> merge_failure_line(const MergeArgs& args, const Error& error);

}  // namespace trelis::tool
