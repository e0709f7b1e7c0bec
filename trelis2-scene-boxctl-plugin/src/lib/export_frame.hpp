// What the exported functions share: the caller check, string conversion, the exception guard.
#pragma once

#include <optional>
#include <string>

#include "error/error.hpp"

namespace trelis {

// The box module's key and the scene document's fixed path.
inline constexpr const char* kBoxModule = "boxctl";

// Runs the caller check. Returns the code to answer with when the caller may not go on: -100
// when the check failed (logged "failed to check box caller: ..."), -4 when it refused.
std::optional<int> refuse_caller();

// The bytes up to the NUL as text; fails with CStrUtf8Error (cause: the decoding error).
Result<std::string> c_string_text(const char* text);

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

namespace trelis {

// Logs that the AddonInfo pointer is null and returns -1.
int refuse_null_addon();

}  // namespace trelis
