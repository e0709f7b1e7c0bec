/*
 * Each typed add wraps its value in a new floating GVariant and hands it to add_entry. add_entry
 * either adds it under the key as an "{sv}" entry or, once the builder is empty, sinks and drops
 * it so nothing leaks. build ends the builder and resets it, which makes every later add and build
 * a no-op.
 */
#include "glib_helper/dict_builder.hpp"

namespace glib_helper {
namespace {

// Every add ends here with a new floating value (or the caller's), which the entry consumes.
void add_entry(const OwnedVariantBuilder& builder, const char* key, GVariant* value) {
  if (!builder.valid()) {
    // ref_sink takes over a floating value, or adds a reference to an owned one. OwnedVariant then
    // releases it, so an owned value's count ends where it began.
    OwnedVariant dropped(g_variant_ref_sink(value));  // built for nothing: dropped here
    return;
  }
  // With the "{sv}" format the GVariant* becomes the entry's "v" value; a floating value is
  // consumed and a non-floating one gains a reference.
  g_variant_builder_add(builder.get(), "{sv}", key, value);
}

}  // namespace

DictBuilder::DictBuilder() : builder_(g_variant_builder_new(G_VARIANT_TYPE_VARDICT)) {}

DictBuilder::DictBuilder(DictBuilder&&) noexcept = default;
DictBuilder& DictBuilder::operator=(DictBuilder&&) noexcept = default;
DictBuilder::~DictBuilder() = default;

DictBuilder& DictBuilder::addInt32(const char* key, std::int32_t value) {
  add_entry(builder_, key, g_variant_new_int32(value));
  return *this;
}

DictBuilder& DictBuilder::addInt64(const char* key, std::int64_t value) {
  add_entry(builder_, key, g_variant_new_int64(value));
  return *this;
}

DictBuilder& DictBuilder::addUint32(const char* key, std::uint32_t value) {
  add_entry(builder_, key, g_variant_new_uint32(value));
  return *this;
}

DictBuilder& DictBuilder::addUint64(const char* key, std::uint64_t value) {
  add_entry(builder_, key, g_variant_new_uint64(value));
  return *this;
}

DictBuilder& DictBuilder::addBool(const char* key, bool value) {
  add_entry(builder_, key, g_variant_new_boolean(value));
  return *this;
}

DictBuilder& DictBuilder::addString(const char* key, const char* value) {
  // g_variant_new_string requires a non-null string, so null is skipped before it is called.
  if (value == nullptr) return *this;
  add_entry(builder_, key, g_variant_new_string(value));
  return *this;
}

DictBuilder& DictBuilder::addVariant(const char* key, GVariant* value) {
  if (value == nullptr) return *this;
  add_entry(builder_, key, value);
  return *this;
}

// Forwards to addVariant without checking the value's type; addVarArray below does the same.
DictBuilder& DictBuilder::addVarDict(const char* key, GVariant* value) {
  return addVariant(key, value);
}

DictBuilder& DictBuilder::addVarArray(const char* key, GVariant* value) {
  return addVariant(key, value);
}

DictBuilder& DictBuilder::addStringArray(const char* key, const char* const* values,
                                         std::size_t count) {
  // Only the key is checked. A null values with count 0 still gives an empty "as" entry.
  if (key == nullptr) return *this;
  add_entry(builder_, key, g_variant_new_strv(values, static_cast<gssize>(count)));
  return *this;
}

GVariant* DictBuilder::build() {
  if (!builder_.valid()) return nullptr;
  // g_variant_builder_end returns a floating dictionary. The reset then releases the builder,
  // leaving this object empty.
  GVariant* dict = g_variant_builder_end(builder_.get());
  builder_.reset();
  return dict;
}

}  // namespace glib_helper
