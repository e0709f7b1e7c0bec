/*
 * Converts outcomes to C result codes. Each failure is logged as its joined chain before
 * failure_code picks the number, and a success maps to 0, to its value, or to 1 or 0.
 */
#include "lib/result_code.hpp"

#include "log/syslog_writer.hpp"

namespace trelis {

void log_error_chain(const Error& error) {
  log_message(LogLevel::Info, error.joined());
}

int result_code(const Error& failure) {
  log_error_chain(failure);
  return failure_code(failure);
}

int result_code(const Status& outcome) {
  return outcome ? kSucceeded : result_code(outcome.error());
}

int result_code(const Result<std::int32_t>& outcome) {
  return outcome ? *outcome : result_code(outcome.error());
}

int result_code(const Result<bool>& outcome) {
  return outcome ? (*outcome ? 1 : 0) : result_code(outcome.error());
}

}  // namespace trelis
