// The calling process's own executable, as the kernel names it.
#pragma once

#include <string>

#include "error/error.hpp"

namespace trelis {

// The path the calling process's executable was started from: the target of /proc/self/exe
// (procfs names it for the process itself even where its pid namespace differs from procfs's).
// The kernel marks an executable whose file was removed or replaced since (an upgrade) with
// " (deleted)"; that mark is dropped only when the running executable really has no name left,
// so that a program whose path itself ends in the same words is still known by that path. Fails
// with the I/O error of readlink(2).
[[nodiscard]] Result<std::string> own_executable();

}  // namespace trelis
