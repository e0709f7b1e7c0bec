// Reads typed entries of an "a{sv}" dictionary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <glib.h>

#include "glib_helper/glib_refs.hpp"
#include "trelis_scene_boxctl_plugin.h"

namespace glib_helper {

// Holds a GVariantDict made from an "a{sv}" value. Move-only; a moved-from view answers every
// lookup as missing. A lookup finds an entry only when its value has the type asked for.
class TRELIS_PLUGIN_API DictView {
 public:
  // A view on a copy of the entries of `dict`; empty unless `dict` is non-null and of type
  // "a{sv}". `dict` is only read (a floating reference stays floating).
  [[nodiscard]] static std::optional<DictView> init(GVariant* dict);

  // Defaulted where they are defined, so that the plug-in exports them.
  DictView(DictView&& other) noexcept;
  // Releases this view's own dictionary, then takes over `other`'s.
  DictView& operator=(DictView&& other) noexcept;
  ~DictView();

  // The value of an "i", "x", "u", "t" or "b" entry; empty when missing or of another type.
  [[nodiscard]] std::optional<std::int32_t> getInt32(const char* key) const;
  [[nodiscard]] std::optional<std::int64_t> getInt64(const char* key) const;
  [[nodiscard]] std::optional<std::uint32_t> getUint32(const char* key) const;
  [[nodiscard]] std::optional<std::uint64_t> getUint64(const char* key) const;
  [[nodiscard]] std::optional<bool> getBool(const char* key) const;
  // The value of an "s" entry; empty when missing, of another type, or the empty string.
  [[nodiscard]] std::optional<std::string> getString(const char* key) const;
  // A new reference to the value of a "v", "a{sv}" or array entry (the caller unrefs it);
  // null when missing or of another type.
  [[nodiscard]] GVariant* getVariant(const char* key) const;
  [[nodiscard]] GVariant* getVarDict(const char* key) const;
  [[nodiscard]] GVariant* getVarArray(const char* key) const;
  // A new copy of the strings of an "as" entry (the caller frees it with g_strfreev), its
  // length stored in `*length` when `length` is non-null; null when missing or of another type.
  [[nodiscard]] gchar** getStringArray(const char* key, std::size_t* length) const;

 private:
  explicit DictView(GVariantDict* dict) : dict_(dict) {}

  OwnedVariantDict dict_;
};

}  // namespace glib_helper
