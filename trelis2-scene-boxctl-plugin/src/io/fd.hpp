// A file descriptor's owner.
#pragma once

#include <unistd.h>

#include "io/unique_handle.hpp"

namespace trelis {

using Fd = UniqueHandle<int, -1, ::close>;

}  // namespace trelis
