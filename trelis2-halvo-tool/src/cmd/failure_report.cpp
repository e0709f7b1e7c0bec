#include "cmd/failure_report.hpp"

#include <ostream>

#include "log/syslog_writer.hpp"

namespace trelis::tool {

std::string failure_log_line(const Error& error) {
  return "failed to run command: " + error.report();
}

int report_failure(const Error& error, std::ostream& err, bool verbose,
                   const std::optional<std::string>& verbose_line) {
  log_message(LogLevel::Error, failure_log_line(error));
  err << error.joined() << '\n';
  if (verbose) {
    for (const std::string& call : error.system_calls()) err << "  " << call << '\n';
    if (verbose_line) err << *verbose_line << '\n';
  }
  err << std::flush;
  return 1;
}

}  // namespace trelis::tool
