// One owned (non-floating) GVariant reference, released with the owner.
#pragma once

#include <memory>

#include <glib.h>

namespace glib_helper {

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};

// Holds a reference that is already owned (not floating), e.g. a lookup result.
using OwnedVariant = std::unique_ptr<GVariant, VariantUnref>;

}  // namespace glib_helper
