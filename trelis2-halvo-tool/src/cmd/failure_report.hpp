// How a failed command is reported: system log, standard error and exit status.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"

namespace trelis::tool {

// The lines that follow a failure's chain on standard error, which the log does not get: those
// shown always (the file the chain is about, the call that failed), and with -v, after the
// failed system calls, the others.
struct FailureNotes {
  std::vector<std::string> beside;
  std::vector<std::string> verbose;
};

// "failed to run command: " followed by the report rendering of `error`, the control characters
// of each of its texts escaped (escape_control_characters).
std::string failure_log_line(const Error& error);

// "<command>: the <role> is <path>" when an element of `error` is about the file `path`
// (Error::names): the line that names the file beside the chain's own texts, which callers and
// logs know without it. Nothing otherwise.
std::optional<std::string> named_file_line(const Error& error, std::string_view command,
                                           std::string_view role, const std::string& path);

// Logs failure_log_line at level Error, writes the joined chain and a newline on `err`, then each
// of notes.beside, and when `verbose` one line for each failed system call of the chain, with its
// path, and each of notes.verbose; every text with its control characters escaped. Returns the
// exit status of a failed command, 1.
int report_failure(const Error& error, std::ostream& err, bool verbose = false,
                   const FailureNotes& notes = {});

}  // namespace trelis::tool
