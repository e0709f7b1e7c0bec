// The owners of GLib references: each one a trelis::UniqueHandle, released when the owner goes.
#pragma once

#include <glib.h>

#include "lib/c_boundary.hpp"

namespace glib_helper {

// The release functions of the owners below. GLib's unrefs cannot fail: each returns 0.
inline int unref_variant(GVariant* value) noexcept {
  g_variant_unref(value);
  return 0;
}
inline int unref_variant_builder(GVariantBuilder* builder) noexcept {
  g_variant_builder_unref(builder);
  return 0;
}
inline int unref_variant_dict(GVariantDict* dict) noexcept {
  g_variant_dict_unref(dict);
  return 0;
}

// One reference that is already owned (not floating): a lookup result, or a floating value
// sunk where it is stored (g_variant_ref_sink).
using OwnedVariant = trelis::UniqueHandle<GVariant*, nullptr, unref_variant>;
// One GVariantBuilder made with g_variant_builder_new.
using OwnedVariantBuilder = trelis::UniqueHandle<GVariantBuilder*, nullptr, unref_variant_builder>;
// One GVariantDict made with g_variant_dict_new.
using OwnedVariantDict = trelis::UniqueHandle<GVariantDict*, nullptr, unref_variant_dict>;

}  // namespace glib_helper
