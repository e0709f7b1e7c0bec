/*
 * Reads the /proc/self/exe link, and strips the kernel's " (deleted)" mark only when stat shows
 * the running file has no links left.
 */
#include "io/own_executable.hpp"

#include <string_view>

#include <sys/stat.h>

#include "io/file_io.hpp"

namespace trelis {
namespace {

constexpr const char* kOwnExecutable = "/proc/self/exe";
constexpr std::string_view kDeletedSuffix = " (deleted)";

}  // namespace

Result<std::string> own_executable() {
  auto target = read_link(kOwnExecutable);
  if (!target) return target;
  struct stat running {};
  // stat follows the link to the running file, so zero links proves it was removed, not merely
  // named so.
  if (target->ends_with(kDeletedSuffix) && ::stat(kOwnExecutable, &running) == 0 &&
      running.st_nlink == 0) {
    target->resize(target->size() - kDeletedSuffix.size());
  }
  return target;
}

}  // namespace trelis
