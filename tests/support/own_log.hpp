// The log records of code under test, caught without reaching the machine's log daemon: the code
// runs in a child process with a user and a mount namespace of its own (the same user and group
// inside), whose /dev is a fresh tmpfs holding a datagram socket of the test's at /dev/log.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trelis::testing {
namespace own_log_detail {

inline constexpr int kNoNamespaces = 77;

inline bool write_text(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && written;
}

// In the child: the namespaces and the socket; exits with kNoNamespaces when the system allows
// no such namespace, with 1 (the reason on standard error) on other failures.
inline int own_log_socket() {
  const std::string uid = std::to_string(::geteuid()), gid = std::to_string(::getegid());
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(kNoNamespaces);
  if (!write_text("/proc/self/setgroups", "deny") ||
      !write_text("/proc/self/uid_map", uid + " " + uid + " 1") ||
      !write_text("/proc/self/gid_map", gid + " " + gid + " 1")) {
    std::perror("mapping the user and group");
    ::_exit(1);
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", "/dev", "tmpfs", 0, "mode=0755") != 0) {
    std::perror("mounting /dev");
    ::_exit(1);
  }
  const int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "/dev/log");
  if (sock < 0 || ::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    std::perror("binding /dev/log");
    ::_exit(1);
  }
  return sock;
}

}  // namespace own_log_detail

// Runs `work` in such a child (the calling process must have one thread) and returns the records
// it logged, in order, each as sent ("<14>Dec 05 09:07:03 trelis-scene[4711]: text"); nothing
// when the system allows no namespace of one's own. What `work` does to files stays done.
inline std::optional<std::vector<std::string>> log_of(const std::function<void()>& work) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::vector<std::string>{};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    const int sock = own_log_detail::own_log_socket();
    work();
    std::string bytes;
    char record[8192];
    for (ssize_t got; (got = ::recv(sock, record, sizeof record, MSG_DONTWAIT)) >= 0;)
      bytes.append(record, static_cast<std::size_t>(got)).push_back('\0');
    const bool written =
        ::write(out[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(out[1]);
  std::string bytes;
  char buffer[4096];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(got));
  ::close(out[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == own_log_detail::kNoNamespaces)
    return std::nullopt;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  std::vector<std::string> records;
  for (std::size_t at = 0, end; (end = bytes.find('\0', at)) != std::string::npos; at = end + 1)
    records.push_back(bytes.substr(at, end - at));
  return records;
}

}  // namespace trelis::testing
