/*
 * Permits a boxctl call only when the running process's own executable path, read as lossy UTF-8,
 * equals one of a fixed list of paths. A path that cannot be read is returned as an error with
 * context, not as a refusal. A refusal is logged with control characters escaped, so the path
 * cannot split the log record.
 */
#include "lib/caller_check.hpp"

#include <string>

#include "error/scene_error.hpp"
#include "io/own_executable.hpp"
#include "log/syslog_writer.hpp"
#include "text/quoting.hpp"
#include "text/utf8.hpp"

namespace trelis {
namespace {

constexpr const char* kPermittedCallers[] = {
    "/usr/bin/quandel",           "/usr/bin/tansel",   "/usr/bin/lindrow",
    "/usr/bin/brisken",           "/usr/sbin/lightdm", "/usr/bin/morrick",
    "/usr/sbin/fenwold",          "/usr/sbin/gasker",  "/usr/sbin/trelis-daemon",
    "/usr/bin/tansel-qt-desktop",
};

}  // namespace

Result<CallerVerdict> check_box_caller() {
  auto target = own_executable();
  if (!target)
    return std::unexpected(std::move(target.error()).context("error when get exe path by pid"));
  std::string exe = utf8_lossy(*target);
  for (const char* permitted : kPermittedCallers) {
    if (exe == permitted) return CallerVerdict::Permitted;
  }
  log_message(LogLevel::Info, "boxctl: unauthorized caller " + escape_control_characters(exe));
  return CallerVerdict::Refused;
}

}  // namespace trelis
