/*
 * Takes an exclusive flock by trying it without blocking in a loop, pausing between tries until
 * the patience runs out, and unlocks it explicitly when the holder is destroyed.
 */
#include "io/patient_lock.hpp"

#include <cerrno>
#include <utility>

#include <poll.h>
#include <sys/file.h>

#include "io/cancellation.hpp"

namespace trelis {

Result<std::optional<HeldLock>> HeldLock::take(Fd fd, const std::string& path,
                                               const Patience& patience) {
  const auto start = std::chrono::steady_clock::now();
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    // An interrupted try is retried at once, without a pause.
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return std::unexpected(Error::io(errno, "flock", path));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    // With zero patience, as in Patience(0ms), a held lock is given up after the first try, with
    // no pause.
    if (waited >= patience.patience) {
      if (patience.gave_up) patience.gave_up();
      return std::nullopt;
    }
    if (patience.waiting) patience.waiting(waited);
    // Scoped to this turn of the loop, so the cancellation covers only the pause below.
    std::optional<CallerCancellation> cancellable;
    if (patience.cancellable) cancellable.emplace();
    (void)::poll(nullptr, 0, static_cast<int>(patience.pause.count()));
  }
  return HeldLock(std::move(fd));
}

HeldLock::~HeldLock() {
  if (fd_.valid()) (void)::flock(fd_.get(), LOCK_UN);
}

}  // namespace trelis
