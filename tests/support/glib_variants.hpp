// Helpers of the plug-in tests: owning what GLib hands out, and printing it.
#pragma once

#include <string>

#include <glib.h>
#include <gtest/gtest.h>

#include "glib_helper/glib_refs.hpp"

namespace trelis::testing {

// Takes over a floating (or new) reference, as a host does with a reply.
inline glib_helper::OwnedVariant sink(GVariant* value) {
  return glib_helper::OwnedVariant(value == nullptr ? nullptr : g_variant_ref_sink(value));
}

// `text` in GVariant text format as an owned value (g_variant_parse returns one that is not
// floating); fails the test on a parse error.
inline glib_helper::OwnedVariant parse(const char* text) {
  GError* error = nullptr;
  GVariant* value = g_variant_parse(nullptr, text, nullptr, nullptr, &error);
  if (value == nullptr) {
    ADD_FAILURE() << "bad GVariant text " << text << ": " << error->message;
    g_error_free(error);
  }
  return glib_helper::OwnedVariant(value);
}

// The value in GVariant text format with type annotations.
inline std::string text_of(GVariant* value) {
  gchar* text = g_variant_print(value, TRUE);
  std::string result(text);
  g_free(text);
  return result;
}

}  // namespace trelis::testing
