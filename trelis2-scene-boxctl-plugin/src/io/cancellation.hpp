// The calling thread's cancellation inside the library and the plug-in. A call from outside runs
// with cancellation off, so that no cancellation point (a close(2) in a destructor, a write to
// the log) unwinds it half-way; the caller's own state comes back only where a call may wait long
// (for a lock) or hands over to another export that handles cancellation the same way. A
// cancellation that arrives meanwhile acts at the caller's next cancellation point.
//
// Header only: the library and the plug-in each keep their own record of their caller's state.
#pragma once

#include <pthread.h>

namespace trelis {
namespace cancellation_detail {

// The state the outermost CancellationOff of this thread found; -1 outside one.
inline thread_local int caller_state = -1;

}  // namespace cancellation_detail

// Turns the calling thread's cancellation off until it goes, then restores the state it found.
class CancellationOff {
 public:
  CancellationOff() noexcept {
    ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &found_);
    outermost_ = cancellation_detail::caller_state < 0;
    if (outermost_) cancellation_detail::caller_state = found_;
  }
  ~CancellationOff() {
    if (outermost_) cancellation_detail::caller_state = -1;
    int ignored = 0;
    ::pthread_setcancelstate(found_, &ignored);
  }
  CancellationOff(const CancellationOff&) = delete;
  CancellationOff& operator=(const CancellationOff&) = delete;

 private:
  int found_ = PTHREAD_CANCEL_ENABLE;
  bool outermost_ = false;
};

// Inside a CancellationOff, gives the thread back the state its caller had until it goes (then
// off again); outside one (a program of our own), changes nothing.
class CallerCancellation {
 public:
  CallerCancellation() noexcept {
    if (cancellation_detail::caller_state < 0) return;
    active_ = true;
    int ignored = 0;
    ::pthread_setcancelstate(cancellation_detail::caller_state, &ignored);
  }
  ~CallerCancellation() {
    if (!active_) return;
    int ignored = 0;
    ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &ignored);
  }
  CallerCancellation(const CallerCancellation&) = delete;
  CallerCancellation& operator=(const CallerCancellation&) = delete;

 private:
  bool active_ = false;
};

}  // namespace trelis
