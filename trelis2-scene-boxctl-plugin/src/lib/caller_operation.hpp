// What an export was asked, as the journal records it: a call of the library's function, or a
// request of the plug-in that made it.
#pragma once

#include <string>
#include <vector>

#include "journal/entry.hpp"

namespace trelis {

// The operation of the export "trelis_scene_box_<name>" called with `arguments`, its caller
// known by the address its call returns to (`return_address`, __builtin_return_address(0) in
// the export): a request of the plug-in's method "trelis_scene_plugin_boxctl_<name>" when that
// address lies in the plug-in (libtrelis_scene_boxctl_plugin.so.0, which calls each export from
// the method of the same name and nowhere else), else a call of the export `name`.
JournalOperation caller_operation(const void* return_address, const char* name,
                                  std::vector<std::string> arguments);

}  // namespace trelis
