/*
 * Loads the plug-in manager shared library for the running edition, looks up its merge entry point
 * and calls it with the scene name. plugin_manager_problem repeats the same load and lookup, with
 * the same flags, but neither calls the function nor logs, so it can explain why a merge would
 * fail. Each failure in merge_plugin_policy names the failing step in the optional FailedCall
 * before it returns a scene error.
 */
#include "sync/plugin_policy_merge.hpp"

#include <dlfcn.h>

#include "io/file_io.hpp"
#include "io/library_handle.hpp"
#include "log/syslog_writer.hpp"
#include "sync/plugin_manager_location.hpp"

namespace trelis {
namespace {

constexpr const char* kMergeFunction = "trelis2_scene_plugin_merge_policy";

using MergeFunction = int (*)(const char*);

// The library's path on this system's edition, which is logged.
std::string library_path() {
  SystemEdition edition = current_edition();
  log_message(LogLevel::Info, edition == SystemEdition::Server ? "os arch: aarch64 Server"
                                                               : "os arch: aarch64 Desktop");
  return plugin_manager_path(edition);
}

}  // namespace

Status merge_plugin_policy(const std::string& scene, FailedCall* failed) {
  std::string path = library_path();
  // Immediate binding: a library whose own dependencies lack a symbol fails to load here (-15)
  // instead of killing the caller at the first call.
  LibraryHandle library(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!library.valid()) {
    // dlopen and dlsym give no return value, so only the step name is recorded and the code stays
    // empty.
    if (failed != nullptr) *failed = {"dlopen", std::nullopt};
    log_message(LogLevel::Info, std::string(kPluginManagerLibrary) + " not exists");
    return std::unexpected(Error::scene(SceneError::dlopen_error(kPluginManagerLibrary)));
  }
  auto merge = reinterpret_cast<MergeFunction>(::dlsym(library.get(), kMergeFunction));
  if (merge == nullptr) {
    if (failed != nullptr) *failed = {"dlsym", std::nullopt};
    log_message(LogLevel::Info, std::string(kMergeFunction) + " symbol not exists");
    return std::unexpected(
        Error::scene(SceneError::dlsym_error(kMergeFunction, kPluginManagerLibrary)));
  }
  // Any nonzero return is a failure; that value is kept in `failed` so the journal can report it.
  int result = merge(scene.c_str());
  if (result != 0) {
    if (failed != nullptr) *failed = {kMergeFunction, result};
    return std::unexpected(Error::scene(SceneError::of(SceneErrorKind::MergePolicy)));
  }
  return {};
}

std::optional<std::string> plugin_manager_problem(const std::string& path) {
  if (!path_exists(path)) return "missing";
  LibraryHandle library(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!library.valid()) {
    // dlerror is read right after the failed dlopen, before any other dl call can replace or clear
    // its message.
    const char* why = ::dlerror();
    return std::string("cannot be loaded: ") + (why != nullptr ? why : "unknown reason");
  }
  // Looks up the same symbol merge_plugin_policy calls, so a library that passes here would also
  // pass that lookup.
  if (::dlsym(library.get(), kMergeFunction) == nullptr) {
    return std::string("lacks ") + kMergeFunction;
  }
  return std::nullopt;
}

}  // namespace trelis
