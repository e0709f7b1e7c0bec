/*
 * Loads the plug-in manager shared library from an architecture-specific directory, looks up its
 * policy merge entry point and calls it with the scene name. Loading, lookup and the call each
 * have their own scene error (dlopen, dlsym, MergePolicy). Each failed load or lookup is also
 * logged at Info level before the error is returned. A zero result from the merge function is
 * success, and any other value is reported as a merge failure.
 */
#include "policy/thirdlib/plugin_policy_merge.hpp"

#include <dlfcn.h>

#include "io/file_io.hpp"
#include "io/library_handle.hpp"
#include "log/syslog_writer.hpp"
#include "policy/scene_paths.hpp"

namespace trelis {
namespace {

constexpr const char* kLibraryName = "libtrelis_scene_pluginmgr.so.0";
constexpr const char* kMergeFunction = "trelis2_scene_plugin_merge_policy";
constexpr const char* kServerLibDir = "/usr/lib64/";
constexpr const char* kDesktopLibDir = "/usr/lib/aarch64-linux-gnu/";

using MergeFunction = int (*)(const char*);

// The product-info file decides the directory: when it exists the server library directory is
// used, otherwise the desktop one.
std::string library_directory() {
  if (path_exists(paths::kProductInfo)) {
    log_message(LogLevel::Info, "os arch: aarch64 Server");
    return kServerLibDir;
  }
  log_message(LogLevel::Info, "os arch: aarch64 Desktop");
  return kDesktopLibDir;
}

}  // namespace

Status merge_plugin_policy(const std::string& scene) {
  // Each directory constant ends in a slash, so plain concatenation yields a full file path.
  std::string path = library_directory() + kLibraryName;
  // Immediate binding: a library whose own dependencies lack a symbol fails to load here (-15)
  // instead of killing the caller at the first call.
  LibraryHandle library(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!library.valid()) {
    log_message(LogLevel::Info, std::string(kLibraryName) + " not exists");
    return std::unexpected(Error::scene(SceneError::dlopen_error(kLibraryName)));
  }
  // The symbol is cast to a function taking the scene as a C string and returning an int status.
  auto merge = reinterpret_cast<MergeFunction>(::dlsym(library.get(), kMergeFunction));
  if (merge == nullptr) {
    log_message(LogLevel::Info, std::string(kMergeFunction) + " symbol not exists");
    return std::unexpected(Error::scene(SceneError::dlsym_error(kMergeFunction, kLibraryName)));
  }
  int result = merge(scene.c_str());
  // Only zero counts as success; the nonzero value itself is not kept in the error.
  if (result != 0)
    return std::unexpected(Error::scene(SceneError::of(SceneErrorKind::MergePolicy)));
  return {};
}

}  // namespace trelis
