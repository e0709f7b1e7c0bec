#include "host_dictionary.hpp"

#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include <glib.h>

namespace trelis::fuzz {
namespace {

using glib_helper::OwnedVariant;

constexpr int kMaxDepth = 4;

// The lines of a text, one at a time, passing over empty ones.
class Lines {
 public:
  explicit Lines(std::string_view text) : rest_(text) {}

  // The next line that is not empty; empty at the end of the text.
  std::optional<std::string_view> next() {
    while (!rest_.empty()) {
      std::size_t end = rest_.find('\n');
      std::string_view line = rest_.substr(0, end);
      rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
      if (!line.empty()) return line;
    }
    return std::nullopt;
  }

 private:
  std::string_view rest_;
};

// `text` cut at its first space: what stands before it and after it (empty when there is none).
std::pair<std::string_view, std::string_view> split_at_space(std::string_view text) {
  std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return {text, {}};
  return {text.substr(0, space), text.substr(space + 1)};
}

// A text GLib takes: valid UTF-8 without a NUL character.
std::optional<std::string> utf8(std::string_view text) {
  std::string copy(text);
  if (!g_utf8_validate(copy.c_str(), static_cast<gssize>(copy.size()), nullptr))
    return std::nullopt;
  return copy;
}

// `make` of the number `text` spells when all of it is one in the range of T; else null.
template <class T>
GVariant* from_number(std::string_view text, GVariant* (*make)(T)) {
  T value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return nullptr;
  return make(value);
}

// A value of "s", or of "o" and "g" when `text` is a valid object path or signature.
GVariant* from_text(char code, std::string_view text) {
  auto copy = utf8(text);
  if (!copy) return nullptr;
  const char* chars = copy->c_str();
  if (code == 's') return g_variant_new_string(chars);
  if (code == 'o')
    return g_variant_is_object_path(chars) ? g_variant_new_object_path(chars) : nullptr;
  return g_variant_is_signature(chars) ? g_variant_new_signature(chars) : nullptr;
}

// A new floating value of the basic type `code` from `text`; null when it is none.
GVariant* basic_value(char code, std::string_view text) {
  switch (code) {
    case 'b':
      if (text != "true" && text != "false") return nullptr;
      return g_variant_new_boolean(text == "true");
    case 'y':
      return from_number<guint8>(text, g_variant_new_byte);
    case 'n':
      return from_number<gint16>(text, g_variant_new_int16);
    case 'q':
      return from_number<guint16>(text, g_variant_new_uint16);
    case 'i':
      return from_number<gint32>(text, g_variant_new_int32);
    case 'u':
      return from_number<guint32>(text, g_variant_new_uint32);
    case 'x':
      return from_number<gint64>(text, g_variant_new_int64);
    case 't':
      return from_number<guint64>(text, g_variant_new_uint64);
    case 'h':
      return from_number<gint32>(text, g_variant_new_handle);
    case 'd':
      return from_number<double>(text, g_variant_new_double);
    case 's':
    case 'o':
    case 'g':
      return from_text(code, text);
    default:
      return nullptr;
  }
}

// A new floating array of the basic type `code` from the comma-separated elements of `text`.
GVariant* array_value(char code, std::string_view text) {
  if (code == '\0' || std::strchr("bynqiuxthdsog", code) == nullptr) return nullptr;
  const char type[] = {'a', code, '\0'};
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE(type));
  while (!text.empty()) {
    std::size_t comma = text.find(',');
    GVariant* value = basic_value(code, text.substr(0, comma));
    if (value == nullptr) {
      g_variant_builder_clear(&builder);
      return nullptr;
    }
    g_variant_builder_add_value(&builder, value);
    text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
  }
  return g_variant_builder_end(&builder);
}

GVariant* dictionary(Lines& lines, int depth, bool nested);

// A new floating value of `type` from `text` (a dictionary's from the lines that follow), for an
// entry of a dictionary `depth` levels deep; null when they are no such value.
GVariant* value_of(std::string_view type, std::string_view text, Lines& lines, int depth) {
  if (type == "v" || type == "a{sv}") {
    if (depth >= kMaxDepth) return nullptr;
    if (type == "a{sv}") return text.empty() ? dictionary(lines, depth + 1, true) : nullptr;
    auto [inner_type, inner_text] = split_at_space(text);
    GVariant* inner = value_of(inner_type, inner_text, lines, depth + 1);
    return inner == nullptr ? nullptr : g_variant_new_variant(inner);
  }
  if (type.size() == 2 && type[0] == 'a') return array_value(type[1], text);
  if (type.size() == 1) return basic_value(type[0], text);
  return nullptr;
}

// A new floating "a{sv}" of the entries on the next lines, `depth` levels deep: up to a line
// "}" when `nested`, else to the end of the text. Null when a line is no entry.
GVariant* dictionary(Lines& lines, int depth, bool nested) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  for (;;) {
    auto line = lines.next();
    if (!line || *line == "}") {
      if (nested == line.has_value()) return g_variant_builder_end(&builder);
      break;
    }
    auto [key, rest] = split_at_space(*line);
    auto [type, text] = split_at_space(rest);
    auto name = utf8(key);
    GVariant* value = name ? value_of(type, text, lines, depth) : nullptr;
    if (value == nullptr) break;
    g_variant_builder_add(&builder, "{sv}", name->c_str(), value);
  }
  g_variant_builder_clear(&builder);
  return nullptr;
}

}  // namespace

OwnedVariant host_dictionary(std::string_view text) {
  Lines lines(text);
  GVariant* dict = dictionary(lines, 1, false);
  return OwnedVariant(dict == nullptr ? nullptr : g_variant_ref_sink(dict));
}

}  // namespace trelis::fuzz
