// Preloaded (LD_PRELOAD) into a program the tests run: takes the place of libaudit's
// audit_log_user_message, so that a test sees the audit records a change sends, and none reaches
// the machine's kernel. Each call appends one line to /run/audit-records:
//   type=<type> fd=<open|none> res=<result> <message>
#include <fcntl.h>
#include <libaudit.h>
#include <unistd.h>

#include <string>

extern "C" __attribute__((visibility("default"))) int audit_log_user_message(
    int audit_fd, int type, const char* message, const char* /*hostname*/, const char* /*addr*/,
    const char* /*tty*/, int result) {
  const std::string line = "type=" + std::to_string(type) +
                           " fd=" + (audit_fd >= 0 ? "open" : "none") +
                           " res=" + std::to_string(result) + " " + message + "\n";
  const int fd = ::open("/run/audit-records", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  return written ? 1 : -1;
}
