#include "addon_info.hpp"

#include "glib_helper/dict_view.hpp"

std::optional<OwnedAddonInfo> parseAddonInfo(GVariant* addon, PluginError& error) {
  auto view = glib_helper::DictView::init(addon);
  if (!view) {
    error.code = -14;
    return std::nullopt;
  }
  auto scene = view->getString("scene");
  if (!scene) {
    error.code = -18;
    return std::nullopt;
  }
  auto sync = view->getUint32("sync");
  if (!sync) {
    error.code = -19;
    return std::nullopt;
  }
  if (*scene == "ty") return OwnedAddonInfo("qel_defender_kid", *sync);
  if (*scene == "sm") return OwnedAddonInfo("sm", *sync);
  error.code = -20;
  return std::nullopt;
}
