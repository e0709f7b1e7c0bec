// Running a parsed command on the system's fixed paths.
#pragma once

#include <iosfwd>

#include "cmd/tool_command.hpp"
#include "error/error.hpp"

namespace trelis::tool {

// Runs `command` on the fixed paths ("/etc/trelis-scene/config.json", the box scene document);
// `config get` prints on `out`. Returns the command's outcome.
[[nodiscard]] Status run_command(const ToolCommand& command, std::ostream& out);

}  // namespace trelis::tool
