// What the program says while it waits for the scene lock that another editor holds, and the
// exit status when it gave up.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "sync/sync.hpp"

namespace trelis::tool {

// The exit status of a command that gave up waiting for a lock within its --wait.
inline constexpr int kLockHeld = 75;

class LockWaitNotice {
 public:
  // `seconds`: the command's --wait, or nothing for the default patience (kLockPatience).
  LockWaitNotice(std::optional<int> seconds, std::ostream& err);

  // The wait to hand to the lock: once the lock has been held by another for a second, says on
  // `err` that the program waits and for whom; remembers the holder when the wait gives up.
  [[nodiscard]] LockWait wait();

  // After a failure has been reported: when the wait gave up, names the holder on `err` and
  // returns kLockHeld with --wait (without it, `status`, as for any failure). Else `status`.
  [[nodiscard]] int after_failure(int status) const;

 private:
  std::optional<int> seconds_;
  std::ostream& err_;
  std::optional<std::string> gave_up_;  // the line naming the holder
};

}  // namespace trelis::tool
