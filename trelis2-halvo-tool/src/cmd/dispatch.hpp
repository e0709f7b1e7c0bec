// Running the command that the command line chose: who may run it, its wait for a lock, how its
// failure is reported, and its report printed as text or JSON.
#pragma once

#include <iosfwd>

#include "cmd/command_line.hpp"

namespace trelis::tool {

// Runs `command` and returns the program's exit status. A command of root's run by another user
// runs nothing: one line on `err`, 1. Otherwise the command runs (waiting for a lock at most its
// --wait, saying on `err` whom it waits for); its report's messages go to `err`; a failure is
// reported by report_failure (1, or kLockHeld when a --wait ran out); then, unless -q, the report
// on `out`, as text or with --json as one JSON object. Returns the report's exit status.
int run_command(ToolCommand& command, std::ostream& out, std::ostream& err);

}  // namespace trelis::tool
