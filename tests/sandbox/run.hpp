// Running a program and capturing what it prints.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace trelis::testing {

struct RunResult {
  int exit_code = -1;  // the exit status, or -1 when the program did not exit normally
  int signal = 0;      // the signal that ended the program, 0 when it exited
  std::string out;     // everything written to standard output
  std::string err;     // everything written to standard error
};

// Where a program's standard error goes.
enum class ErrorOutput {
  Captured,    // into RunResult::err
  ClosedPipe,  // a pipe whose reading end is closed: writing to it fails with EPIPE (and SIGPIPE)
};

// Runs argv[0] (a path, not searched in PATH) with the arguments argv[1...], without a shell,
// standard input from /dev/null, and waits for it. Throws std::runtime_error when the program
// cannot be started at all (fork or pipe failure); a failed exec gives exit_code 127.
[[nodiscard]] RunResult run(const std::vector<std::string>& argv,
                            ErrorOutput error_output = ErrorOutput::Captured);

// Runs `body` in this process with file descriptor 2 redirected to a temporary file and
// returns what was written there. Throws std::runtime_error if the redirection fails.
[[nodiscard]] std::string capture_stderr(const std::function<void()>& body);

}  // namespace trelis::testing
