// The `status` command: what state the box scene is in, read from the fixed paths.
#pragma once

#include <iosfwd>

#include "cmd/status_report.hpp"
#include "cmd/tool_command.hpp"

namespace trelis::tool {

// Reads the framework status file, the scene document, the policy text and the edition, takes
// no lock and writes nothing. What cannot be read is recorded in the report, never thrown.
StatusReport gather_status();

// Prints the report on `out` (a table, or JSON with --json) and, when the scene document could
// not be read, why on `err`; with --quiet prints nothing. Returns the exit status of the most
// serious state (scene_state_exit_status): 0 when all is well.
int run_status(const StatusArgs& args, std::ostream& out, std::ostream& err);

}  // namespace trelis::tool
