// The one way a writer takes its turn on a lock that other writers, in this process or others,
// take too: an exclusive flock, tried again after a pause until a patience runs out. It serves
// the scene lock, the configuration lock, the journal's lock and the count of lost entries.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "error/error.hpp"
#include "io/fd.hpp"
#include "io/writer_lock.hpp"

namespace trelis {

// How long a writer waits for a lock and what it does meanwhile.
struct Patience {
  explicit Patience(std::chrono::milliseconds most,
                    std::chrono::milliseconds between = std::chrono::milliseconds(20))
      : patience(most), pause(between) {}

  std::chrono::milliseconds patience;
  std::chrono::milliseconds pause;
  // The caller's thread may be cancelled during the pauses (CallerCancellation): only for the
  // scene lock, the one wait of an edit that may be long.
  bool cancellable = false;
  // Called before each pause with how long the wait has lasted so far.
  std::function<void(std::chrono::milliseconds)> waiting;
  // Called when the patience has run out, the descriptor still open.
  std::function<void()> gave_up;
};

// An exclusive flock held on a descriptor. Holding it shows that the holder may do what every
// writer of the lock's files may do only alone (WriterLock). It is released with LOCK_UN before
// its descriptor closes: a child that the holder forked meanwhile shares the open file
// description, and closing only this descriptor would leave the lock held as long as the child
// lives.
class HeldLock : public WriterLock {
 public:
  // Takes the lock of `fd` (`path` for messages), waiting as `patience` says; none when the
  // patience ran out first. Fails with the I/O error of flock(2).
  [[nodiscard]] static Result<std::optional<HeldLock>> take(Fd fd, const std::string& path,
                                                            const Patience& patience);

  HeldLock(HeldLock&&) noexcept = default;
  HeldLock& operator=(HeldLock&&) = delete;
  ~HeldLock();

  int fd() const { return fd_.get(); }

 private:
  explicit HeldLock(Fd fd) : fd_(std::move(fd)) {}
  Fd fd_;
};

}  // namespace trelis
