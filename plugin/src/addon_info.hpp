// Reading the addon dictionary of a request into the library's AddonInfo.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <glib.h>

#include "plugin_error.hpp"
#include "trelis_scene_boxctl.h"

// The addon information of one request: owns the heap copy of the scene name that the
// AddonInfo handed to the library points to.
class OwnedAddonInfo {
 public:
  OwnedAddonInfo(const char* scene, std::uint32_t sync) : scene_(g_strdup(scene)), sync_(sync) {}

  // Valid while this object lives.
  [[nodiscard]] AddonInfo info() const { return AddonInfo{scene_.get(), sync_}; }

 private:
  struct Free {
    void operator()(char* text) const { g_free(text); }
  };
  std::unique_ptr<char, Free> scene_;
  std::uint32_t sync_;
};

// The addon information of `addon`: "scene" ("ty", named "qel_defender_kid", or "sm") and
// "sync" (a uint32). On the first failure sets `error` and returns empty: -14 when `addon` is
// not an "a{sv}" dictionary, -18 without a "scene" string, -19 without a "sync" uint32, -20
// for another scene.
[[nodiscard]] std::optional<OwnedAddonInfo> parseAddonInfo(GVariant* addon, PluginError& error);
