// The calling thread's cancellation inside the library and the plug-in. A call from outside runs
// with cancellation off, so that no cancellation point (a close(2) in a destructor, a write to
// the log) unwinds it half-way; the caller's own state comes back only where a call may wait long
// (for a lock) or hands over to another export that handles cancellation the same way, and there
// with the deferred type, so that a cancellation acts only at a cancellation point, never inside
// a frame that may not unwind. A cancellation that arrives meanwhile acts at the caller's next
// cancellation point, or, for a caller whose type is asynchronous, as the call gives the thread
// back its own state.
//
// Header only: the library and the plug-in each keep their own record of their caller's state.
#pragma once

#include <pthread.h>

namespace trelis {
namespace cancellation_detail {

// The state the outermost CancellationOff of this thread found; -1 outside one.
inline thread_local int caller_state = -1;

}  // namespace cancellation_detail

// Turns the calling thread's cancellation off until restore(), or until it goes, then gives back
// the state it found.
class CancellationOff {
 public:
  CancellationOff() noexcept {
    ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &found_);
    outermost_ = cancellation_detail::caller_state < 0;
    if (outermost_) cancellation_detail::caller_state = found_;
  }
  // Gives the thread back the state it found. For a caller whose type is asynchronous, a
  // cancellation that arrived meanwhile acts in here, at once: call it where the unwinding may
  // pass, never from a destructor (noexcept).
  void restore() {
    if (restored_) return;
    restored_ = true;
    if (outermost_) cancellation_detail::caller_state = -1;
    // The state comes back with the deferred type, then the type: so a cancellation acts in
    // pthread_setcanceltype, which ends the thread with the result PTHREAD_CANCELED (glibc 2.36's
    // pthread_setcancelstate would end it without).
    int type = PTHREAD_CANCEL_DEFERRED;
    int ignored = 0;
    ::pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &type);
    ::pthread_setcancelstate(found_, &ignored);
    ::pthread_setcanceltype(type, &ignored);
  }
  // Restores, when restore() was not called: on the way out of a cancelled thread's unwinding,
  // where no cancellation acts again.
  ~CancellationOff() { restore(); }
  CancellationOff(const CancellationOff&) = delete;
  CancellationOff& operator=(const CancellationOff&) = delete;

 private:
  int found_ = PTHREAD_CANCEL_ENABLE;
  bool outermost_ = false;
  bool restored_ = false;
};

// Inside a CancellationOff, gives the thread back the state its caller had, with the deferred
// type, until it goes (then off again, with the type it found); outside one (a program of our
// own), changes nothing. A cancellation acts only at a cancellation point in between.
class CallerCancellation {
 public:
  CallerCancellation() noexcept {
    if (cancellation_detail::caller_state < 0) return;
    active_ = true;
    int ignored = 0;
    ::pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &type_);  // off: nothing acts yet
    ::pthread_setcancelstate(cancellation_detail::caller_state, &ignored);
  }
  ~CallerCancellation() {
    if (!active_) return;
    int ignored = 0;
    ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &ignored);
    ::pthread_setcanceltype(type_, &ignored);  // off again: nothing acts here either
  }
  CallerCancellation(const CallerCancellation&) = delete;
  CallerCancellation& operator=(const CallerCancellation&) = delete;

 private:
  bool active_ = false;
  int type_ = PTHREAD_CANCEL_DEFERRED;
};

}  // namespace trelis
