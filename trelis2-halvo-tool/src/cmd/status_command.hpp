// The `status` command: what state the box scene is in, read from the fixed paths.
#pragma once

#include <iosfwd>

#include "cmd/status_report.hpp"
#include "cmd/tool_command.hpp"

namespace trelis::tool {

// Reads the framework status file, the scene document, the policy text and the edition, takes
// no lock and writes nothing. What cannot be read is recorded in the report, never thrown.
StatusReport gather_status();

// Prints the report on `out` (a table, or JSON with --json). Returns 0 when the scene document
// could be read, else 1 after printing why on `err`.
int run_status(const StatusArgs& args, std::ostream& out, std::ostream& err);

}  // namespace trelis::tool
