#include "cmd/failure_report.hpp"

#include <ostream>

#include "log/syslog_writer.hpp"
#include "text/text.hpp"

namespace trelis::tool {
namespace {

// `error` as it is shown: the same texts, each with its control characters escaped, so that no
// text of a document or a command line reaches a terminal or a log record raw.
Error shown(const Error& error) {
  const std::vector<ErrorElement>& elements = error.elements();
  Error out = Error::text(escape_control_characters(elements.back().text));
  for (std::size_t i = elements.size() - 1; i-- > 0;) {
    out.context(escape_control_characters(elements[i].text));
  }
  return out;
}

}  // namespace

std::string failure_log_line(const Error& error) {
  return "failed to run command: " + shown(error).report();
}

std::optional<std::string> named_file_line(const Error& error, std::string_view command,
                                           std::string_view role, const std::string& path) {
  if (!error.names(path)) return std::nullopt;
  std::string line(command);
  line.append(": the ").append(role).append(" is ").append(path);
  return line;
}

int report_failure(const Error& error, std::ostream& err, bool verbose, const FailureNotes& notes) {
  log_message(LogLevel::Error, failure_log_line(error));
  err << shown(error).joined() << '\n';
  for (const std::string& line : notes.beside) err << escape_control_characters(line) << '\n';
  if (verbose) {
    for (const std::string& call : error.system_calls()) {
      err << "  " << escape_control_characters(call) << '\n';
    }
    for (const std::string& line : notes.verbose) err << escape_control_characters(line) << '\n';
  }
  err << std::flush;
  return 1;
}

}  // namespace trelis::tool
