// The one owner of a handle of the system (a file descriptor, a loaded library): released when
// the owner goes out of scope, or earlier with close(), which reports what the release returns.
#pragma once

#include <utility>

namespace trelis {

// `Invalid` is the value that holds nothing; `Release` frees a handle and returns 0 or -1 (with
// errno) like close(2) and dlclose(3) do.
template <class Handle, Handle Invalid, int (*Release)(Handle)>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  Handle get() const noexcept { return handle_; }
  bool valid() const noexcept { return handle_ != Invalid; }
  // Gives up ownership without releasing.
  Handle release() noexcept { return std::exchange(handle_, Invalid); }
  // Releases what it holds (if anything) and takes `handle`.
  void reset(Handle handle = Invalid) noexcept {
    if (handle_ != Invalid) Release(handle_);
    handle_ = handle;
  }
  // Releases now and returns the release's result, whose error a writer must not miss.
  [[nodiscard]] int close() noexcept { return valid() ? Release(release()) : 0; }

 private:
  Handle handle_ = Invalid;
};

}  // namespace trelis
