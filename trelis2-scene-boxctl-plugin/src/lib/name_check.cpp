/*
 * Turns invalid_name_reason into an early -1 answer. The log line holds the argument kind, the
 * name as shown_text renders it, and the reason; an accepted name yields nothing.
 */
#include "lib/name_check.hpp"

#include "error/scene_error.hpp"
#include "lib/result_code.hpp"
#include "log/syslog_writer.hpp"
#include "text/quoting.hpp"

namespace trelis {

std::optional<int> refuse_invalid_name(std::string_view what, std::string_view name) {
  auto reason = invalid_name_reason(name);
  if (!reason) return std::nullopt;
  log_message(LogLevel::Info,
              "invalid " + std::string(what) + " " + shown_text(name) + ": " + *reason);
  return kInvalidParam;
}

}  // namespace trelis
