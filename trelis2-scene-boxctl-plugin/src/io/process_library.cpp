/*
 * Loads a library once with dlopen and looks up its symbols, keeping the first failure in
 * failure_.
 */
#include "io/process_library.hpp"

#include <dlfcn.h>

namespace trelis {

ProcessLibrary::ProcessLibrary(const char* name) : name_(name) {
  handle_ = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = ::dlerror();
    failure_ = "cannot load " + name_ + ": " + (why != nullptr ? why : "unknown reason");
  }
}

void* ProcessLibrary::address_of(const char* symbol) {
  // A library that failed to load yields null for every symbol, and its load error is already
  // noted.
  if (handle_ == nullptr) return nullptr;
  void* address = ::dlsym(handle_, symbol);
  // Only the first failure is kept, and later misses leave it unchanged.
  if (address == nullptr && failure_.empty()) failure_ = name_ + " lacks " + symbol;
  return address;
}

}  // namespace trelis
