/*
 * Takes an exclusive flock on the directory of a scene document, retrying without blocking every
 * 20 ms until a deadline. The lock is tied to a SceneLock that owns the directory's descriptor,
 * and closing that descriptor when the object is destroyed releases the lock.
 */
#include "sync/scene_lock.hpp"

#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "io/file_io.hpp"
#include "log/syslog_writer.hpp"

namespace trelis {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

}  // namespace

SceneLock::~SceneLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

Result<SceneLock> SceneLock::acquire(const std::string& document_path,
                                     std::chrono::milliseconds patience) {
  std::string dir = directory_of(document_path);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return SceneLock(-1);
    return std::unexpected(
        Error::io(errno).context("failed to open the scene directory " + dir + " for locking"));
  }
  // Owned from here on, so each error return below closes the descriptor.
  SceneLock lock(fd);
  auto deadline = std::chrono::steady_clock::now() + patience;
  bool told = false;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Interrupted by a signal: retry at once, without sleeping.
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      return std::unexpected(Error::io(errno).context("failed to lock the scene directory " + dir));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected(Error::text("gave up waiting for the lock on the scene directory " +
                                         dir + ": another editor held it too long"));
    }
    if (!told) {
      log_message(LogLevel::Info, "waiting for another editor of the scene in " + dir);
      told = true;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  // Moved out; the source's fd becomes -1, so only one object closes it.
  return lock;
}

}  // namespace trelis
