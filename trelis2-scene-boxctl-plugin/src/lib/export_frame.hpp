// What the exported functions share: the caller check, string conversion, refusals and the
// exception guard.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include <cxxabi.h>

#include "error/error.hpp"
#include "error/result_code.hpp"

namespace trelis {

// Runs the caller check. Returns the code to answer with when the caller may not go on: -100
// when the check failed (logged "failed to check box caller: ..."), -4 when it refused.
std::optional<int> refuse_caller();

// The bytes up to the NUL as text; fails with CStrUtf8Error (cause: the decoding error).
[[nodiscard]] Result<std::string> c_string_text(const char* text);

// The answer of a query (is a user protected, is a box hidden) to a failure: the failure is
// logged, and one that would convert to 1, which means "yes", answers -100 instead.
int query_failure(const Error& failure);

// Logs that the AddonInfo pointer is null and returns -1.
int refuse_null_addon();

// Logs "<prefix><report rendering of the load failure>" and returns -100.
int refuse_unloadable_scene(std::string_view prefix, const Error& failure);

// Logs that an export ended with an exception, naming it; never throws.
void log_exception(const char* what) noexcept;

// Runs `body`, turning any escaping exception into -100 after logging it, so that no exception
// crosses the C boundary. The forced unwinding of a cancelled thread passes through: swallowing
// it would abort the caller's process; the handles of the call are released on the way out.
template <class Body>
// The C++ runtime hands the forced unwinding to `catch (abi::__forced_unwind&)` as a reference to
// no object, which the undefined-behaviour sanitizer would take for a null reference.
__attribute__((no_sanitize("null"))) int guarded(Body&& body) {
  try {
    return body();
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (const std::exception& e) {
    log_exception(e.what());
  } catch (...) {
    log_exception("an exception of unknown type");
  }
  return kUnavailable;
}

}  // namespace trelis
