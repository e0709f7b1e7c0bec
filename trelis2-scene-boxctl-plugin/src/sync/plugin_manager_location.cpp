/*
 * Picks the plug-in manager library's path from the system edition. The edition is judged by
 * whether the product info file exists.
 */
#include "sync/plugin_manager_location.hpp"

#include "document/scene_paths.hpp"
#include "io/file_io.hpp"

namespace trelis {
namespace {

constexpr const char* kServerLibDir = "/usr/lib64/";
constexpr const char* kDesktopLibDir = "/usr/lib/aarch64-linux-gnu/";

}  // namespace

SystemEdition current_edition() {
  // Only the file's existence is checked, never its content, so any file at that path means the
  // server edition.
  return path_exists(paths::kProductInfo) ? SystemEdition::Server : SystemEdition::Desktop;
}

std::string edition_name(SystemEdition edition) {
  return edition == SystemEdition::Server ? "server" : "desktop";
}

std::string plugin_manager_path(SystemEdition edition) {
  return std::string(edition == SystemEdition::Server ? kServerLibDir : kDesktopLibDir) +
         kPluginManagerLibrary;
}

}  // namespace trelis
