#include "mount_namespace.hpp"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace trelis::testing {
namespace {

// The namespace this process left in enter_private_mount_namespace; empty before.
std::string left_namespace;

std::string link_target(const char* path) {
  char buf[256];
  ssize_t n = ::readlink(path, buf, sizeof buf);
  if (n < 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

void enter_private_mount_namespace() {
  std::string before = link_target("/proc/self/ns/mnt");
  if (::unshare(CLONE_NEWNS) != 0) {
    int err = errno;
    throw std::runtime_error(std::string("unshare(CLONE_NEWNS) failed: ") + std::strerror(err) +
                             (err == EPERM ? " (the sandbox needs root)" : ""));
  }
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    throw std::runtime_error(std::string("making / private failed: ") + std::strerror(errno));
  }
  left_namespace = before;
}

bool in_private_mount_namespace() {
  std::string self = link_target("/proc/self/ns/mnt");
  if (self.empty()) return false;
  if (!left_namespace.empty()) return self != left_namespace;
  // Process 1's link may be unreadable even for root (then the answer is no).
  std::string init = link_target("/proc/1/ns/mnt");
  return !init.empty() && self != init;
}

}  // namespace trelis::testing
