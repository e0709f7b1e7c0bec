// Where the scene plug-in manager library is loaded from: the edition of the system decides.
#pragma once

#include <string>

namespace trelis {

// The plug-in manager library's file name.
inline constexpr const char* kPluginManagerLibrary = "libtrelis_scene_pluginmgr.so.0";

enum class SystemEdition { Desktop, Server };

// Server when "/etc/.productinfo" exists, Desktop otherwise. Never fails.
SystemEdition current_edition();

// "desktop" or "server".
std::string edition_name(SystemEdition edition);

// The full path of libtrelis_scene_pluginmgr.so.0 on `edition`: in /usr/lib64/ on the server
// edition, in /usr/lib/aarch64-linux-gnu/ on the desktop edition.
std::string plugin_manager_path(SystemEdition edition);

}  // namespace trelis
