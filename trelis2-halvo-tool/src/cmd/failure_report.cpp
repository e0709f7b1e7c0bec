#include "cmd/failure_report.hpp"

#include <ostream>

#include "log/syslog_writer.hpp"

namespace trelis::tool {

std::string failure_log_line(const Error& error) {
  return "failed to run command: " + error.report();
}

int report_failure(const Error& error, std::ostream& err) {
  log_message(LogLevel::Error, failure_log_line(error));
  err << error.joined() << '\n' << std::flush;
  return 1;
}

}  // namespace trelis::tool
