// What the exported functions share: the caller check, string conversion, refusals and the
// guard they run in.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "error/error.hpp"
#include "lib/c_boundary.hpp"
#include "lib/result_code.hpp"

namespace trelis {

// Runs the caller check. Returns the code to answer with when the caller may not go on: -100
// when the check failed (logged "failed to check box caller: ..."), -4 when it refused.
std::optional<int> refuse_caller();

// The bytes up to the NUL as text; fails with CStrUtf8Error (cause: the decoding error).
[[nodiscard]] Result<std::string> c_string_text(const char* text);

// The answer of every query (a module status, is a user protected, is a box hidden) to a
// failure: the failure is logged, and one that would convert to 1, a valid answer of each ("yes",
// a status), answers -100 instead.
int query_failure(const Error& failure);

// Logs that the AddonInfo pointer is null and returns -1.
int refuse_null_addon();

// Logs "<prefix><report rendering of the load failure>" and returns -100.
int refuse_unloadable_scene(std::string_view prefix, const Error& failure);

// Logs that an export ended with an exception, naming it; never throws.
void log_exception(const char* what) noexcept;

// Runs `body` as every export runs (guarded_call): cancellation off, and an escaping exception
// logged and answered with -100.
template <class Body>
int guarded(Body&& body) {
  return guarded_call(std::forward<Body>(body), [](const char* what) noexcept {
    log_exception(what);
    return static_cast<int>(kUnavailable);
  });
}

}  // namespace trelis
