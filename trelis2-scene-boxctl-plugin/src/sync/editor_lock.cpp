#include "sync/editor_lock.hpp"

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/own_executable.hpp"
#include "log/syslog_writer.hpp"
#include "text/quoting.hpp"

namespace trelis {
namespace {

// The most bytes of a lock file that a waiting editor reads: a pid line and a path.
constexpr std::size_t kHolderBytes = 32 + PATH_MAX;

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

// Writes "<pid>\n<executable>\n" over the lock file's content, through its descriptor. Best
// effort: a holder that cannot name itself holds the lock all the same.
void write_holder(int fd) {
  std::string text = std::to_string(::getpid()) + "\n";
  if (auto exe = own_executable()) text.append(*exe).append("\n");
  if (::ftruncate(fd, 0) != 0) return;
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t wrote =
        ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    done += static_cast<std::size_t>(wrote);
  }
}

// The holder that the lock file names, read through its descriptor (a regular file: no read
// waits) and at most kHolderBytes of it.
LockHolder read_holder(int fd) {
  std::string text(kHolderBytes, '\0');
  ssize_t got = -1;
  do {
    got = ::pread(fd, text.data(), text.size(), 0);
  } while (got < 0 && errno == EINTR);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  if (text.ends_with('\n')) text.pop_back();
  LockHolder holder;
  const std::size_t end = text.find('\n');
  holder.pid = text.substr(0, end);
  if (end != std::string::npos) holder.executable = text.substr(end + 1);
  return holder;
}

}  // namespace

std::string LockHolder::shown() const {
  if (pid.empty() && executable.empty()) return "an editor that did not name itself";
  const bool number =
      !pid.empty() && pid.size() <= 10 && pid.find_first_not_of("0123456789") == std::string::npos;
  std::string text = "process " + (number ? pid : shown_text(pid));
  if (!executable.empty()) text += " (" + shown_text(executable) + ")";
  return text;
}

Result<EditorLock> EditorLock::acquire(const LockName& name, std::chrono::milliseconds patience) {
  LockWait wait;
  wait.patience = patience;
  return acquire(name, wait);
}

Result<EditorLock> EditorLock::acquire(const LockName& name, const LockWait& wait) {
  auto file = open_lock_file(name);
  if (!file) return std::unexpected(std::move(file.error()));
  const int fd = file->get();
  bool logged = false;
  bool noticed = false;
  Patience patience(wait.patience);
  patience.cancellable = true;
  patience.waiting = [&](std::chrono::milliseconds waited) {
    if (!logged) {
      log_message(LogLevel::Info, std::string("waiting for another editor of ") + name.guards);
      logged = true;
    }
    if (!noticed && wait.waiting && waited >= wait.notice_after) {
      wait.waiting(name, read_holder(fd));
      noticed = true;
    }
  };
  patience.gave_up = [&] {
    if (wait.gave_up) wait.gave_up(name, read_holder(fd));
  };
  auto held = HeldLock::take(std::move(*file), lock_path(name), patience);
  if (!held) {
    return std::unexpected(std::move(held.error()).context("failed to lock " + lock_path(name)));
  }
  if (!*held) {
    return std::unexpected(Error::text(std::string("gave up waiting for another editor of ") +
                                       name.guards + ": it held the lock too long"));
  }
  write_holder(fd);
  return EditorLock(std::move(**held));
}

EditorLock::~EditorLock() {
  // Best effort: a holder's name left behind names a process that no longer holds the lock, and
  // the next holder writes its own over it. The lock itself goes with `held_`.
  if (held_.fd() < 0) return;  // moved away
  [[maybe_unused]] const int cleared = ::ftruncate(held_.fd(), 0);
}

}  // namespace trelis
