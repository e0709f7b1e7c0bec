// The plug-in's reading of request dictionaries, on GVariant data built from any bytes. The
// input is a type string, a NUL byte and the serialised data (not trusted, as from a host that
// sends anything); the value is brought to normal form and read as a parameter dictionary with
// DictView and as an addon dictionary with parseAddonInfo.
#include <cstring>
#include <string>

#include <glib.h>

#include "addon_info.hpp"
#include "fuzz_check.hpp"
#include "glib_helper/dict_view.hpp"
#include "glib_helper/owned_variant.hpp"

namespace {

using glib_helper::OwnedVariant;

// Every lookup a request may make, of every entry type, under the keys requests use.
void read_every_entry(const glib_helper::DictView& view) {
  for (const char* key : {"param1", "param2", "param3", "scene", "sync", ""}) {
    (void)view.getInt32(key);
    (void)view.getInt64(key);
    (void)view.getUint32(key);
    (void)view.getUint64(key);
    (void)view.getBool(key);
    (void)view.getString(key);
    for (GVariant* value : {view.getVariant(key), view.getVarDict(key), view.getVarArray(key)}) {
      if (value != nullptr) g_variant_unref(value);
    }
    std::size_t length = 0;
    gchar** strings = view.getStringArray(key, &length);
    if (strings != nullptr) {
      trelis::fuzz::check(g_strv_length(strings) == length, "string array length differs");
      g_strfreev(strings);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const void* nul = std::memchr(data, '\0', size);
  if (nul == nullptr) return 0;
  std::string type(reinterpret_cast<const char*>(data),
                   static_cast<const std::uint8_t*>(nul) - data);
  // Serialised data has a definite type ("a{s?}" is none: GLib refuses to load it).
  if (!g_variant_type_string_is_valid(type.c_str()) ||
      !g_variant_type_is_definite(G_VARIANT_TYPE(type.c_str())))
    return 0;
  std::size_t offset = type.size() + 1;
  // GVariant wants its data aligned: a copy from malloc is.
  gpointer bytes = g_memdup2(data + offset, size - offset);
  GVariant* loaded = g_variant_new_from_data(G_VARIANT_TYPE(type.c_str()), bytes, size - offset,
                                             FALSE, g_free, bytes);
  OwnedVariant value(g_variant_ref_sink(g_variant_get_normal_form(loaded)));
  g_variant_unref(g_variant_ref_sink(loaded));

  if (auto view = glib_helper::DictView::init(value.get())) read_every_entry(*view);
  PluginError error;
  if (auto addon = parseAddonInfo(value.get(), error)) {
    AddonInfo info = addon->info();
    trelis::fuzz::check(info.scene != nullptr && error.code == 0,
                        "an accepted addon lacks a scene");
  } else {
    trelis::fuzz::check(error.code != 0 && error.message() != nullptr, "a refusal without a code");
  }
  return 0;
}
