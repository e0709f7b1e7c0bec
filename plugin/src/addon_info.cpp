/*
 * Reads the request's addon dictionary in a fixed order: the dictionary itself, then a non-empty
 * "scene" string, then a "sync" uint32. Only when all are present does it map the scene code to
 * the library's scene name. Each failure sets its own error code and stops.
 */
#include "addon_info.hpp"

#include "glib_helper/dict_view.hpp"
#include "trelis_scene_boxctl_plugin.h"

std::optional<OwnedAddonInfo> parseAddonInfo(GVariant* addon, PluginError& error) {
  auto view = glib_helper::DictView::init(addon);
  if (!view) {
    error.code = TRELIS_SCENE_PLUGIN_ERR_ADDON;
    return std::nullopt;
  }
  auto scene = view->getString("scene");
  if (!scene) {
    error.code = TRELIS_SCENE_PLUGIN_ERR_SCENE;
    return std::nullopt;
  }
  auto sync = view->getUint32("sync");
  if (!sync) {
    error.code = TRELIS_SCENE_PLUGIN_ERR_SYNC;
    return std::nullopt;
  }
  // Matching is exact. "SM" and "ty " fall through to the unknown-scene code, and so does the
  // library name "qel_defender_kid".
  if (*scene == "ty") return OwnedAddonInfo("qel_defender_kid", *sync);
  if (*scene == "sm") return OwnedAddonInfo("sm", *sync);
  error.code = TRELIS_SCENE_PLUGIN_ERR_UNKNOWN_SCENE;
  return std::nullopt;
}
