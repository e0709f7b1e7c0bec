/*
 * Builds the LockWait callbacks for one command and turns a lock give-up into an exit status. The
 * callbacks capture this, so the notice must outlive the returned wait. after_failure learns of a
 * give-up only through gave_up_, which only the gave_up callback sets.
 */
#include "cmd/lock_wait_notice.hpp"

#include <chrono>
#include <ostream>

namespace trelis::tool {

LockWaitNotice::LockWaitNotice(std::optional<int> seconds, std::ostream& err)
    : seconds_(seconds), err_(err) {}

LockWait LockWaitNotice::wait() {
  LockWait wait;
  if (seconds_) wait.patience = std::chrono::seconds(*seconds_);
  wait.waiting = [this](const LockName& name, const LockHolder& holder) {
    err_ << "trelis2-halvo-tool: waiting for " << holder.shown() << ", another editor of "
         << name.guards << '\n'
         << std::flush;
  };
  wait.gave_up = [this](const LockName& name, const LockHolder& holder) {
    gave_up_ = "trelis2-halvo-tool: " + holder.shown() + " holds the lock of " + name.guards;
  };
  return wait;
}

int LockWaitNotice::after_failure(int status) const {
  if (!gave_up_) return status;
  err_ << *gave_up_ << '\n' << std::flush;
  // An explicit --wait, even --wait 0, gives kLockHeld; the default patience keeps the caller's
  // status.
  return seconds_ ? kLockHeld : status;
}

}  // namespace trelis::tool
