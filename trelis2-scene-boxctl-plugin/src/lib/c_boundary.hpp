// What every exported function of the library and of the plug-in runs inside. Header only: the
// plug-in, which reaches the library only through its C interface, uses it too, as its one face of
// the core: this guard, the thread's cancellation state, and the owner of a handle (for its GLib
// references).
#pragma once

#include <exception>

#include <cxxabi.h>

#include "io/cancellation.hpp"
#include "io/unique_handle.hpp"

namespace trelis {
namespace c_boundary_detail {

// What `body()` returns, or `on_exception(what)` for an exception that escapes it. The forced
// unwinding of a cancelled thread passes through.
template <class Body, class OnException>
// The C++ runtime hands the forced unwinding to `catch (abi::__forced_unwind&)` as a reference to
// no object, which the undefined-behaviour sanitizer would take for a null reference.
__attribute__((no_sanitize("null"))) auto answer_of(Body& body, OnException& on_exception)
    -> decltype(body()) {
  try {
    return body();
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (const std::exception& e) {
    return on_exception(e.what());
  } catch (...) {
    return on_exception("an exception of unknown type");
  }
}

}  // namespace c_boundary_detail

// Runs `body` with the thread's cancellation off (CancellationOff) and returns what it returns.
// An exception that escapes it is answered with `on_exception(what)` (which must not throw), so
// that none crosses the C boundary. The forced unwinding of a cancelled thread, which can start
// only where a CallerCancellation lets it, or for a caller whose cancellation type is
// asynchronous as its state comes back at the end, passes through: swallowing it would abort the
// caller's process; the handles of the call are released on the way out.
template <class Body, class OnException>
auto guarded_call(Body&& body, OnException&& on_exception) -> decltype(body()) {
  CancellationOff off;
  auto answer = c_boundary_detail::answer_of(body, on_exception);
  off.restore();  // not in its destructor, which may not unwind
  return answer;
}

}  // namespace trelis
