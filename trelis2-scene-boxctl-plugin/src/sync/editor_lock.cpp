#include "sync/editor_lock.hpp"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/cancellation.hpp"
#include "log/syslog_writer.hpp"

namespace trelis {
namespace {

constexpr int kPollIntervalMs = 20;

std::string lock_path(const LockName& name) {
  return std::string(name.directory) + "/" + name.file;
}

// The lock directory, made if missing and checked: a directory (not a link to one) that belongs
// to the effective user and that group and others cannot enter.
[[nodiscard]] Result<Fd> open_lock_directory(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(
        Error::io(errno, "mkdir", path).context("failed to create the lock directory " + path));
  }
  Fd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid() && errno != ENOTDIR && errno != ELOOP) {
    return std::unexpected(
        Error::io(errno, "open", path).context("failed to open the lock directory " + path));
  }
  struct stat st {};
  if (!dir.valid() || ::fstat(dir.get(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    const std::string user = std::to_string(::geteuid());
    return std::unexpected(Error::text(
        "refusing the lock directory " + path + ": it must be a directory of user " + user +
        " closed to group and others; remove it, or make it a directory of user " + user +
        " with mode 0700"));
  }
  return dir;
}

[[nodiscard]] Result<Fd> open_lock_file(const LockName& name) {
  auto dir = open_lock_directory(name.directory);
  if (!dir) return std::unexpected(std::move(dir.error()));
  Fd file(::openat(dir->get(), name.file, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.valid()) {
    return std::unexpected(Error::io(errno, "openat", lock_path(name))
                               .context("failed to open the lock file " + lock_path(name)));
  }
  return file;
}

}  // namespace

Result<EditorLock> EditorLock::acquire(const LockName& name, std::chrono::milliseconds patience) {
  auto file = open_lock_file(name);
  if (!file) return std::unexpected(std::move(file.error()));
  auto deadline = std::chrono::steady_clock::now() + patience;
  bool told = false;
  while (::flock(file->get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      return std::unexpected(
          Error::io(errno, "flock", lock_path(name)).context("failed to lock " + lock_path(name)));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected(Error::text(std::string("gave up waiting for another editor of ") +
                                         name.guards + ": it held the lock too long"));
    }
    if (!told) {
      log_message(LogLevel::Info, std::string("waiting for another editor of ") + name.guards);
      told = true;
    }
    // A pause, and the one place of an edit where the caller's thread may be cancelled.
    CallerCancellation cancellable;
    (void)::poll(nullptr, 0, kPollIntervalMs);
  }
  return EditorLock(std::move(*file));
}

EditorLock::~EditorLock() {
  if (fd_.valid()) (void)::flock(fd_.get(), LOCK_UN);
}

}  // namespace trelis
