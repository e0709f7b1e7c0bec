// Running a parsed command on the system's fixed paths.
#pragma once

#include <iosfwd>

#include "cmd/tool_command.hpp"

namespace trelis::tool {

// Runs `command` on the fixed paths ("/etc/trelis-scene/config.json", the box scene document)
// and returns the program's exit status. `status` and `check` run for any user and print on
// `out` and `err` themselves. The other commands refuse a user who is not root (1, with a
// message on `err`); their failure is reported by report_failure (1); `config get` and the
// --verbose lines print on `out`.
int run_command(const ToolCommand& command, std::ostream& out, std::ostream& err);

}  // namespace trelis::tool
