// What every operation of the plug-in runs inside: no C++ exception reaches the host.
#pragma once

#include <exception>

#include <cxxabi.h>
#include <glib.h>

// Logs (GLib, at message level) that an operation ended with an exception; never throws.
void log_operation_exception(const char* what) noexcept;

// The reply for a failure of no known kind: (-100, "unknow error"); null only if even that
// reply cannot be built.
GVariant* unknown_failure_reply(GVariant* addon) noexcept;

// The reply of `body()`, or, when it throws, the exception logged and the unknown-failure reply.
// The forced unwinding of a cancelled thread passes through to the host.
template <class Body>
// The C++ runtime hands the forced unwinding to `catch (abi::__forced_unwind&)` as a reference to
// no object, which the undefined-behaviour sanitizer would take for a null reference.
__attribute__((no_sanitize("null"))) GVariant* guarded(GVariant* addon, Body&& body) {
  try {
    return body();
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (const std::exception& e) {
    log_operation_exception(e.what());
  } catch (...) {
    log_operation_exception("an exception of unknown type");
  }
  return unknown_failure_reply(addon);
}
