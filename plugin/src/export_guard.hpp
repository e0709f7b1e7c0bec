// What every operation of the plug-in runs inside: no C++ exception reaches the host, and no
// cancellation unwinds it half-way.
#pragma once

#include <utility>

#include <glib.h>

#include "lib/c_boundary.hpp"

// Logs (GLib, at message level) that an operation ended with an exception; never throws.
void log_operation_exception(const char* what) noexcept;

// The reply for a failure of no known kind: (-100, "unknow error"); null only if even that
// reply cannot be built.
GVariant* unknown_failure_reply(GVariant* addon) noexcept;

// The reply of `body()`, run as every export of the library and the plug-in runs (guarded_call:
// cancellation off), or, when it throws, the exception logged and the unknown-failure reply.
template <class Body>
GVariant* guarded(GVariant* addon, Body&& body) {
  return trelis::guarded_call(std::forward<Body>(body), [addon](const char* what) noexcept {
    log_operation_exception(what);
    return unknown_failure_reply(addon);
  });
}

// Calls the box-control library's `function` with the caller's own cancellation state, which
// the library handles as it does for any caller.
template <class Function, class... Args>
int call_library(Function function, Args... args) {
  trelis::CallerCancellation caller;
  return function(args...);
}
