// Whether the calling process is one of the permitted box programs.
#pragma once

#include "error/error.hpp"

namespace trelis {

enum class CallerVerdict { Permitted, Refused };

// Reads "/proc/<pid>/exe" of this process and compares it with the permitted paths. A refusal
// is logged ("boxctl: unauthorized caller <path>"). Fails, with the context "error when get exe
// path by pid", when the link cannot be read.
Result<CallerVerdict> check_box_caller();

}  // namespace trelis
