// What the exported functions share: the caller check, string conversion, refusals and the
// exception guard.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace trelis {

// Runs the caller check. Returns the code to answer with when the caller may not go on: -100
// when the check failed (logged "failed to check box caller: ..."), -4 when it refused.
std::optional<int> refuse_caller();

// The bytes up to the NUL as text; fails with CStrUtf8Error (cause: the decoding error).
Result<std::string> c_string_text(const char* text);

// Logs that the AddonInfo pointer is null and returns -1.
int refuse_null_addon();

// Logs "<prefix><report rendering of the load failure>" and returns -100.
int refuse_unloadable_scene(std::string_view prefix, const Error& failure);

// Runs `body`, turning any escaping exception into -100 (nothing crosses the C boundary).
template <class Body>
int guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return -100;
  }
}

}  // namespace trelis
