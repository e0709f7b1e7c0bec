// Whether the calling process is one of the permitted box programs.
#pragma once

#include "error/error.hpp"

namespace trelis {

enum class CallerVerdict { Permitted, Refused };

// Reads the executable link of this process ("/proc/self/exe") and compares the path with the
// permitted paths; a permitted program whose file an upgrade replaced since it started is still
// permitted. A refusal is logged ("boxctl: unauthorized caller <path>", control characters
// escaped). Fails, with the context "error when get exe path by pid", when the link cannot be
// read.
[[nodiscard]] Result<CallerVerdict> check_box_caller();

}  // namespace trelis
