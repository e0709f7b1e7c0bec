// The plug-in's reading of the request and addon dictionaries a host sends. The input describes
// one "a{sv}" dictionary in text (host_dictionary.hpp), built as a host builds its values. It is
// read as the operations read it: every typed lookup through DictView, each checked against the
// dictionary's own last entry of that key, the hide attribute check and parseAddonInfo.
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <glib.h>

#include "addon_info.hpp"
#include "box_attr.hpp"
#include "fuzz_check.hpp"
#include "glib_helper/dict_view.hpp"
#include "glib_helper/glib_refs.hpp"
#include "host_dictionary.hpp"

namespace {

using glib_helper::DictView;
using glib_helper::OwnedVariant;
using trelis::fuzz::check;

// The value of each key's last entry (a later entry replaces an earlier one), read from the
// dictionary itself, not through DictView.
std::map<std::string, OwnedVariant> last_entries(GVariant* dict) {
  std::map<std::string, OwnedVariant> entries;
  GVariantIter iter;
  g_variant_iter_init(&iter, dict);
  const char* key = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(&iter, "{&sv}", &key, &value))
    entries.insert_or_assign(key, OwnedVariant(value));
  return entries;
}

// What a typed lookup should answer for `entry`: `get` of it when it has `type`, else nothing.
template <class Get>
auto expected(GVariant* entry, const GVariantType* type, Get get)
    -> std::optional<decltype(get(entry))> {
  if (entry == nullptr || !g_variant_is_of_type(entry, type)) return std::nullopt;
  return get(entry);
}

// Every lookup a request may make under `key`: each finds `entry`, the value of its last entry
// (null when there is none), exactly when it has the type asked for, and reads its value.
void read_entry(const DictView& view, const char* key, GVariant* entry) {
  auto is = [entry](const GVariantType* type) {
    return entry != nullptr && g_variant_is_of_type(entry, type);
  };
  check(view.getInt32(key) == expected(entry, G_VARIANT_TYPE_INT32, g_variant_get_int32) &&
            view.getInt64(key) == expected(entry, G_VARIANT_TYPE_INT64, g_variant_get_int64) &&
            view.getUint32(key) == expected(entry, G_VARIANT_TYPE_UINT32, g_variant_get_uint32) &&
            view.getUint64(key) == expected(entry, G_VARIANT_TYPE_UINT64, g_variant_get_uint64) &&
            view.getBool(key) == expected(entry, G_VARIANT_TYPE_BOOLEAN, g_variant_get_boolean),
        "a number or boolean entry reads differently");
  std::optional<std::string> text;
  if (is(G_VARIANT_TYPE_STRING) && *g_variant_get_string(entry, nullptr) != '\0')
    text = g_variant_get_string(entry, nullptr);
  check(view.getString(key) == text, "a string entry reads differently");

  for (auto [found, type] : {std::pair(view.getVariant(key), G_VARIANT_TYPE_VARIANT),
                             std::pair(view.getVarDict(key), G_VARIANT_TYPE_VARDICT),
                             std::pair(view.getVarArray(key), G_VARIANT_TYPE_ARRAY)}) {
    OwnedVariant owned(found);
    check(is(type) ? found != nullptr && g_variant_equal(found, entry) : found == nullptr,
          "a variant, dictionary or array entry reads differently");
  }
  std::size_t length = 0;
  gchar** strings = view.getStringArray(key, &length);
  check((strings != nullptr) == is(G_VARIANT_TYPE_STRING_ARRAY),
        "a string array reads differently");
  if (strings != nullptr) {
    check(g_strv_length(strings) == length && length == g_variant_n_children(entry),
          "string array length differs");
    g_strfreev(strings);
  }
  // An entry as the parameters or addon of a request: only a dictionary is one.
  if (entry != nullptr)
    check(DictView::init(entry).has_value() == is(G_VARIANT_TYPE_VARDICT),
          "a value other than a dictionary is read as one, or a dictionary is not");
}

// The addon: accepted with scene "ty" or "sm" and a uint32 "sync", else refused with a code.
void read_addon(GVariant* dict, const DictView& view) {
  PluginError error;
  auto addon = parseAddonInfo(dict, error);
  if (!addon) {
    check(error.code != 0 && error.message() != nullptr, "a refusal without a code");
    return;
  }
  AddonInfo info = addon->info();
  auto scene = view.getString("scene");
  const char* named = scene == "ty" ? "qel_defender_kid" : "sm";
  check(error.code == 0 && (scene == "ty" || scene == "sm") &&
            std::strcmp(info.scene, named) == 0 && view.getUint32("sync") == info.sync,
        "an accepted addon differs from its entries");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  OwnedVariant dict = trelis::fuzz::host_dictionary(trelis::fuzz::text_of(data, size));
  if (!dict.valid()) return -1;  // nothing a host sends: not kept in the corpus
  auto view = DictView::init(dict.get());
  check(view.has_value(), "a dictionary is not read as one");

  auto entries = last_entries(dict.get());
  for (const char* key : {"param1", "param2", "param3", "scene", "sync", ""})
    entries.try_emplace(key);
  for (const auto& [key, value] : entries) read_entry(*view, key.c_str(), value.get());
  auto attr = parseBoxAttr(view->getInt32("param3"));
  check(!attr || *attr == 0 || *attr == 1, "a hide attribute other than 0 or 1 accepted");
  read_addon(dict.get(), *view);
  return 0;
}
