// The audit recorder: installed in the sandbox in the place of libaudit.so.1 (SONAME
// libaudit.so.1), so that a program there sends no record to the machine's kernel audit, and a
// test sees the records a change sends. audit_log_user_message appends one line a call to
// /run/audit-records:
//   type=<type> fd=<open|none> res=<result> <message>
// audit_encode_nv_string is the machine's own, loaded from the path that /etc/standin/libaudit.path
// names, so that the records hold the texts as libaudit encodes them.
#include <dlfcn.h>
#include <fcntl.h>
#include <libaudit.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

using Encode = char* (*)(const char*, const char*, unsigned int);

Encode machine_encode() {
  static const Encode encode = [] {
    std::string path;
    std::getline(std::ifstream("/etc/standin/libaudit.path"), path);
    void* library = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return library == nullptr
               ? Encode(nullptr)
               : reinterpret_cast<Encode>(::dlsym(library, "audit_encode_nv_string"));
  }();
  return encode;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) char* audit_encode_nv_string(const char* name,
                                                                               const char* value,
                                                                               unsigned int vlen) {
  const Encode encode = machine_encode();
  return encode == nullptr ? nullptr : encode(name, value, vlen);
}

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
