// A library that a process loads when it first needs it and keeps to its end (dlopen, never
// closed: some libraries cannot be unloaded again), and the functions taken from it.
#pragma once

#include <string>

namespace trelis {

class ProcessLibrary {
 public:
  // Loads the library `name` as the dynamic loader finds it (RTLD_NOW, RTLD_LOCAL).
  explicit ProcessLibrary(const char* name);

  // Sets `function` to the library's function `symbol`, or to null (noting why in failure()).
  template <class Function>
  void bind(const char* symbol, Function& function) {
    function = reinterpret_cast<Function>(address_of(symbol));
  }

  // Why the library, or a function asked of it, could not be had; empty when all could.
  const std::string& failure() const { return failure_; }

 private:
  void* address_of(const char* symbol);

  std::string name_;
  void* handle_ = nullptr;
  std::string failure_;
};

}  // namespace trelis
