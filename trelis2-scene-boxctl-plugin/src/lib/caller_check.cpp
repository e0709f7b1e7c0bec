#include "lib/caller_check.hpp"

#include <cerrno>
#include <string>

#include <unistd.h>

#include "io/utf8.hpp"
#include "log/syslog_writer.hpp"

namespace trelis {
namespace {

constexpr const char* kPermittedCallers[] = {
    "/usr/bin/quandel",           "/usr/bin/tansel",   "/usr/bin/lindrow",
    "/usr/bin/brisken",           "/usr/sbin/lightdm", "/usr/bin/morrick",
    "/usr/sbin/fenwold",          "/usr/sbin/gasker",  "/usr/sbin/trelis-daemon",
    "/usr/bin/tansel-qt-desktop",
};

Result<std::string> read_link(const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return std::unexpected(Error::io(errno));
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

}  // namespace

Result<CallerVerdict> check_box_caller() {
  std::string link = "/proc/" + std::to_string(::getpid()) + "/exe";
  auto target = read_link(link);
  if (!target)
    return std::unexpected(std::move(target.error()).context("error when get exe path by pid"));
  std::string exe = utf8_lossy(*target);
  for (const char* permitted : kPermittedCallers) {
    if (exe == permitted) return CallerVerdict::Permitted;
  }
  log_message(LogLevel::Info, "boxctl: unauthorized caller " + exe);
  return CallerVerdict::Refused;
}

}  // namespace trelis
