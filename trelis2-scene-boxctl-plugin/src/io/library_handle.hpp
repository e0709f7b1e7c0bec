// A library loaded with dlopen(3), unloaded by its owner.
#pragma once

#include <dlfcn.h>

#include "io/unique_handle.hpp"

namespace trelis {

using LibraryHandle = UniqueHandle<void*, nullptr, ::dlclose>;

}  // namespace trelis
