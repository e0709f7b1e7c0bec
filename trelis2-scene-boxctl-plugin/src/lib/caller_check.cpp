#include "lib/caller_check.hpp"

#include <cerrno>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "error/scene_error.hpp"
#include "io/file_io.hpp"
#include "log/syslog_writer.hpp"
#include "text/quoting.hpp"
#include "text/utf8.hpp"

namespace trelis {
namespace {

// The calling process's own executable (the link of its pid, as procfs names it for the process
// itself even where its pid namespace differs from procfs's).
constexpr const char* kOwnExecutable = "/proc/self/exe";

constexpr const char* kPermittedCallers[] = {
    "/usr/bin/quandel",           "/usr/bin/tansel",   "/usr/bin/lindrow",
    "/usr/bin/brisken",           "/usr/sbin/lightdm", "/usr/bin/morrick",
    "/usr/sbin/fenwold",          "/usr/sbin/gasker",  "/usr/sbin/trelis-daemon",
    "/usr/bin/tansel-qt-desktop",
};

constexpr std::string_view kDeletedSuffix = " (deleted)";

// The path the executable was started from. The kernel marks an executable whose file was
// removed or replaced since (an upgrade) with " (deleted)"; that mark is dropped only when the
// running executable really has no name left, so that a program whose path itself ends in the
// same words is still known by that path.
std::string started_from(std::string link_target) {
  struct stat running {};
  if (link_target.ends_with(kDeletedSuffix) && ::stat(kOwnExecutable, &running) == 0 &&
      running.st_nlink == 0) {
    link_target.resize(link_target.size() - kDeletedSuffix.size());
  }
  return link_target;
}

}  // namespace

Result<CallerVerdict> check_box_caller() {
  auto target = read_link(kOwnExecutable);
  if (!target)
    return std::unexpected(std::move(target.error()).context("error when get exe path by pid"));
  std::string exe = utf8_lossy(started_from(std::move(*target)));
  for (const char* permitted : kPermittedCallers) {
    if (exe == permitted) return CallerVerdict::Permitted;
  }
  log_message(LogLevel::Info, "boxctl: unauthorized caller " + escape_control_characters(exe));
  return CallerVerdict::Refused;
}

}  // namespace trelis
