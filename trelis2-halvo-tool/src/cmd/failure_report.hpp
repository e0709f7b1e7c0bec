// How a failed command is reported: system log, standard error and exit status.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "error/error.hpp"

namespace trelis::tool {

// "failed to run command: " followed by the report rendering of `error`, the control characters
// of each of its texts escaped (escape_control_characters).
std::string failure_log_line(const Error& error);

// Logs failure_log_line at level Error, writes the joined chain and a newline on `err` (when
// `verbose`, then one line for each failed system call of the chain, with its path, and
// `verbose_line` when there is one), each text with its control characters escaped, and returns
// the exit status of a failed command, 1.
int report_failure(const Error& error, std::ostream& err, bool verbose = false,
                   const std::optional<std::string>& verbose_line = std::nullopt);

}  // namespace trelis::tool
