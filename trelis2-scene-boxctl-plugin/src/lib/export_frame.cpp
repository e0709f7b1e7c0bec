/*
 * Shared steps of the exported functions, each turning a refusal or failure into the integer code
 * the C boundary answers, after logging it. refuse_caller maps the caller check to an optional
 * early answer, and c_string_text rejects text that is not UTF-8 before it is used. query_failure
 * keeps a failure code from passing for a valid query answer.
 */
#include "lib/export_frame.hpp"

#include <cstring>

#include "lib/caller_check.hpp"
#include "lib/result_code.hpp"
#include "log/syslog_writer.hpp"
#include "text/utf8.hpp"

namespace trelis {

std::optional<int> refuse_caller() {
  auto verdict = check_box_caller();
  if (!verdict) {
    log_message(LogLevel::Info, "failed to check box caller: " + verdict.error().outermost());
    return kUnavailable;
  }
  if (*verdict == CallerVerdict::Refused) return kNotPermitted;
  return std::nullopt;
}

Result<std::string> c_string_text(const char* text) {
  std::string bytes(text, std::strlen(text));
  if (auto err = utf8_error(bytes)) return std::unexpected(Error::cstr_utf8(*err));
  return bytes;
}

int query_failure(const Error& failure) {
  int code = result_code(failure);
  // The other-failure code is 1, which a query could mean as "yes", so it becomes -100; every
  // other code passes unchanged.
  return code == kOtherFailure ? kUnavailable : code;
}

void log_exception(const char* what) noexcept {
  try {
    log_message(LogLevel::Info, std::string("failed with an exception: ") + what);
  } catch (...) {  // out of memory even for the line: nothing more to do
  }
}

int refuse_null_addon() {
  log_message(LogLevel::Info, "invalid addon info: null pointer");
  return kInvalidParam;
}

int refuse_unloadable_scene(std::string_view prefix, const Error& failure) {
  log_message(LogLevel::Info, std::string(prefix) + failure.report());
  return kUnavailable;
}

}  // namespace trelis
