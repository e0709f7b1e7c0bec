// The scene document's reader: scalar values and the errors of a value of the wrong type.
#include <charconv>
#include <cstdint>
#include <limits>

#include "document/json_format.hpp"
#include "document/policy_json_reader.hpp"
#include "text/quoting.hpp"

namespace trelis::policy_reading {

// Every error in this file passes through here: control characters in the message are escaped
// first, then the error is built against the whole text `text_` at byte offset `pos`.
Error Converter::error_at(std::size_t pos, std::string_view message) const {
  return reading_error(escape_control_characters(message), text_, pos);
}

// Describes the value actually found, for use in "invalid type" and "invalid value" messages. For
// example, an Int node holding 5 gives "integer `5`", and a string or key is shown as its raw text
// in double quotes.
std::string Converter::unexpected_text(Index at) const {
  const Node& n = node(at);
  switch (n.kind) {
    case NodeKind::Null:
      return "null";
    case NodeKind::False:
      return "boolean `false`";
    case NodeKind::True:
      return "boolean `true`";
    case NodeKind::Int:
      return "integer `" + std::to_string(n.value.i) + "`";
    case NodeKind::BigUint:
      return "integer `" + std::to_string(n.value.u) + "`";
    case NodeKind::Double: {
      char digits[32];
      // `to_chars` without a format writes the shortest digits that read back as the same double,
      // so the message shows the value as it was parsed.
      auto end = std::to_chars(digits, digits + sizeof digits, n.value.d).ptr;
      return "floating point `" + std::string(digits, end) + "`";
    }
    case NodeKind::String:
    case NodeKind::Key:
      return "string \"" + std::string(text_of(at)) + "\"";
    case NodeKind::Array:
      return "sequence";
    case NodeKind::Object:
      return "map";
  }
  // Reached only when `kind` holds a value outside the enumerators listed above.
  return "value";
}

// Gives messages such as "invalid type: boolean `true`, expected a string", positioned at the
// offending node.
Error Converter::invalid_type(Index at, std::string_view expected) const {
  return error_at(node(at).pos,
                  "invalid type: " + unexpected_text(at) + ", expected " + std::string(expected));
}

// Checks the node's kind only and reads nothing. An empty Status means it matched.
Status Converter::expect(Index at, NodeKind kind, std::string_view expected) const {
  if (node(at).kind != kind) return std::unexpected(invalid_type(at, expected));
  return {};
}

Result<std::string> Converter::string(Index at) const {
  if (node(at).kind != NodeKind::String) return std::unexpected(invalid_type(at, "a string"));
  return std::string(text_of(at));
}

// JSON null becomes an empty optional. Any other kind must be a string, and the error from
// `string` is passed on unchanged.
Result<std::optional<std::string>> Converter::optional_string(Index at) const {
  if (node(at).kind == NodeKind::Null) return std::optional<std::string>{};
  auto text = string(at);
  if (!text) return std::unexpected(std::move(text.error()));
  return std::optional<std::string>(std::move(*text));
}

Result<bool> Converter::boolean(Index at) const {
  switch (node(at).kind) {
    case NodeKind::True:
      return true;
    case NodeKind::False:
      return false;
    default:
      return std::unexpected(invalid_type(at, "a boolean"));
  }
}

// Separates a wrong range from a wrong kind. An Int outside [min, max] and any BigUint node give
// "invalid value", and every other kind gives "invalid type". For example, `uint32` on -1 finds an
// Int below 0 and reports "invalid value: integer `-1`, expected u32".
Result<std::int64_t> Converter::integer(Index at, std::int64_t min, std::int64_t max,
                                        std::string_view expected) const {
  const Node& n = node(at);
  if (n.kind == NodeKind::Int && n.value.i >= min && n.value.i <= max) return n.value.i;
  if (n.kind == NodeKind::Int || n.kind == NodeKind::BigUint) {
    return std::unexpected(error_at(
        n.pos, "invalid value: " + unexpected_text(at) + ", expected " + std::string(expected)));
  }
  return std::unexpected(invalid_type(at, expected));
}

Result<std::int32_t> Converter::int32(Index at) const {
  auto value = integer(at, std::numeric_limits<std::int32_t>::min(),
                       std::numeric_limits<std::int32_t>::max(), "i32");
  if (!value) return std::unexpected(std::move(value.error()));
  // The narrowing cast is exact because `integer` has already bounded the value to the int32
  // range.
  return static_cast<std::int32_t>(*value);
}

Result<std::uint32_t> Converter::uint32(Index at) const {
  // The upper bound 4294967295 fits in int64, so `integer` compares it exactly.
  auto value = integer(at, 0, std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!value) return std::unexpected(std::move(value.error()));
  return static_cast<std::uint32_t>(*value);
}

// Only a string is accepted. Its text goes to `interactive_from_text`, and that function's
// outermost message is appended after the rejected text.
Result<Interactive> Converter::interactive(Index at) const {
  const Node& n = node(at);
  if (n.kind != NodeKind::String) {
    return std::unexpected(invalid_type(at, "string representation of interactive enum"));
  }
  auto value = interactive_from_text(text_of(at));
  if (!value) {
    return std::unexpected(error_at(n.pos, "invalid interactive value " + std::string(text_of(at)) +
                                               ": " + value.error().outermost()));
  }
  return *value;
}

}  // namespace trelis::policy_reading
