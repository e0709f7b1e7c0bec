// Builds an "a{sv}" dictionary entry by entry.
#pragma once

#include <cstddef>
#include <cstdint>

#include <glib.h>

#include "glib_helper/glib_refs.hpp"
#include "trelis_scene_boxctl_plugin.h"

namespace glib_helper {

// Holds a GVariantBuilder for "a{sv}" until build() hands out the dictionary. Move-only; an
// empty builder (built or moved from) ignores every add, builds nothing and releases nothing.
// Keys are non-null unless an add says otherwise.
class TRELIS_PLUGIN_API DictBuilder {
 public:
  DictBuilder();
  // Defaulted where they are defined, so that the plug-in exports them.
  DictBuilder(DictBuilder&& other) noexcept;
  // Releases this builder's own dictionary in progress, then takes over `other`'s.
  DictBuilder& operator=(DictBuilder&& other) noexcept;
  ~DictBuilder();

  // Entries of type "i", "x", "u", "t" and "b".
  DictBuilder& addInt32(const char* key, std::int32_t value);
  DictBuilder& addInt64(const char* key, std::int64_t value);
  DictBuilder& addUint32(const char* key, std::uint32_t value);
  DictBuilder& addUint64(const char* key, std::uint64_t value);
  DictBuilder& addBool(const char* key, bool value);
  // An "s" entry; nothing when `value` is null.
  DictBuilder& addString(const char* key, const char* value);
  // `value` as the entry's value; nothing when it is null. A floating `value` is consumed; of a
  // non-floating one the dictionary takes its own reference.
  DictBuilder& addVariant(const char* key, GVariant* value);
  DictBuilder& addVarDict(const char* key, GVariant* value);
  DictBuilder& addVarArray(const char* key, GVariant* value);
  // An "as" entry of the first `count` strings of `values`; nothing when `key` is null.
  DictBuilder& addStringArray(const char* key, const char* const* values, std::size_t count);

  // The dictionary as a new floating reference, and the builder becomes empty; null when the
  // builder already was empty.
  [[nodiscard]] GVariant* build();

 private:
  OwnedVariantBuilder builder_;
};

}  // namespace glib_helper
