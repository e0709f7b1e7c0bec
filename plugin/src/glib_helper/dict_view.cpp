/*
 * DictView works over a GVariantDict copied from the given dictionary. init checks the type, and
 * each getter asks lookup for the entry with an exact type. Scalar and string getters convert that
 * new reference and release it through OwnedVariant; container getters hand it to the caller. A
 * moved-from view holds no dictionary, so lookup answers null for every key.
 */
#include "glib_helper/dict_view.hpp"

namespace glib_helper {
namespace {

// A new reference to the value of `key` if it has `type`; null when there is no dictionary.
GVariant* lookup(const OwnedVariantDict& dict, const char* key, const GVariantType* type) {
  // A moved-from view has no dict; answering null here sends every getter down its missing path.
  if (!dict.valid()) return nullptr;
  // Returns null both for a missing key and for a value of another type, with no conversion.
  // Asking for int32 of a uint32 3, for example, gives null.
  return g_variant_dict_lookup_value(dict.get(), key, type);
}

}  // namespace

std::optional<DictView> DictView::init(GVariant* dict) {
  if (dict == nullptr || !g_variant_is_of_type(dict, G_VARIANT_TYPE_VARDICT)) return std::nullopt;
  // g_variant_dict_new copies the entries without sinking dict. The caller keeps its floating
  // reference, and the view can outlive dict.
  return DictView(g_variant_dict_new(dict));
}

DictView::DictView(DictView&&) noexcept = default;
DictView& DictView::operator=(DictView&&) noexcept = default;
DictView::~DictView() = default;

std::optional<std::int32_t> DictView::getInt32(const char* key) const {
  OwnedVariant value(lookup(dict_, key, G_VARIANT_TYPE_INT32));
  // The looked-up reference is released when the getter returns, after its value has been copied
  // out.
  if (!value.valid()) return std::nullopt;
  return g_variant_get_int32(value.get());
}

std::optional<std::int64_t> DictView::getInt64(const char* key) const {
  OwnedVariant value(lookup(dict_, key, G_VARIANT_TYPE_INT64));
  if (!value.valid()) return std::nullopt;
  return g_variant_get_int64(value.get());
}

std::optional<std::uint32_t> DictView::getUint32(const char* key) const {
  OwnedVariant value(lookup(dict_, key, G_VARIANT_TYPE_UINT32));
  if (!value.valid()) return std::nullopt;
  return g_variant_get_uint32(value.get());
}

std::optional<std::uint64_t> DictView::getUint64(const char* key) const {
  OwnedVariant value(lookup(dict_, key, G_VARIANT_TYPE_UINT64));
  if (!value.valid()) return std::nullopt;
  return g_variant_get_uint64(value.get());
}

std::optional<bool> DictView::getBool(const char* key) const {
  OwnedVariant value(lookup(dict_, key, G_VARIANT_TYPE_BOOLEAN));
  if (!value.valid()) return std::nullopt;
  return g_variant_get_boolean(value.get()) != FALSE;
}

std::optional<std::string> DictView::getString(const char* key) const {
  OwnedVariant value(lookup(dict_, key, G_VARIANT_TYPE_STRING));
  if (!value.valid()) return std::nullopt;
  gsize length = 0;
  const gchar* text = g_variant_get_string(value.get(), &length);
  // GLib reports the length in bytes. An empty string is refused like a missing one, so an empty
  // user name in a request reads as missing.
  if (length == 0) return std::nullopt;
  // The text is copied into the std::string before value releases the variant that holds it.
  return std::string(text, length);
}

GVariant* DictView::getVariant(const char* key) const {
  return lookup(dict_, key, G_VARIANT_TYPE_VARIANT);
}

GVariant* DictView::getVarDict(const char* key) const {
  return lookup(dict_, key, G_VARIANT_TYPE_VARDICT);
}

GVariant* DictView::getVarArray(const char* key) const {
  return lookup(dict_, key, G_VARIANT_TYPE_ARRAY);
}

gchar** DictView::getStringArray(const char* key, std::size_t* length) const {
  OwnedVariant value(lookup(dict_, key, G_VARIANT_TYPE_STRING_ARRAY));
  if (!value.valid()) return nullptr;
  gsize count = 0;
  // g_variant_dup_strv returns a null-terminated copy. length is written only here, so it stays
  // untouched when the entry is missing.
  gchar** strings = g_variant_dup_strv(value.get(), &count);
  if (length != nullptr) *length = count;
  return strings;
}

}  // namespace glib_helper
