// The scene document's reader: variables, their values of every kind and the tagged kinds' items.
#include <string>

#include "document/json_format.hpp"
#include "document/policy_json_reader.hpp"

namespace trelis::policy_reading {
namespace {

// Each table lists the JSON names in enumerator order, followed by one flag per field. In
// `kPvidFields`, only serial and name are false, and those are the two fields read with
// `optional_string`.
enum class VariableField { Name, Value };
constexpr FieldTable<VariableField, 2> kVariableFields{{"name", "value"}, {true, true}};

enum class TaggedField { Type, Value };
constexpr FieldTable<TaggedField, 2> kTaggedFields{{"type", "value"}, {true, true}};

enum class PvidField { UsbType, Pid, Vid, Serial, Name };
constexpr FieldTable<PvidField, 5> kPvidFields{{"usb_type", "pid", "vid", "serial", "name"},
                                               {true, true, true, false, false}};

enum class NetcardField { Name, NetcardType };
constexpr FieldTable<NetcardField, 2> kNetcardFields{{"name", "netcard_type"}, {true, true}};

enum class BoxField { Username, Box, Hide };
constexpr FieldTable<BoxField, 3> kBoxFields{{"username", "box", "hide"}, {true, true, true}};

}  // namespace

// `read_fields` walks the object at `at` and calls the lambda with each field and its value's
// index. `assign` stores a successful conversion or returns its error, and "struct Variable" names
// the expected type in messages.
Result<Variable> Converter::variable(Index at) const {
  Variable out;
  auto read =
      read_fields(at, "struct Variable", kVariableFields, [&](VariableField field, Index v) {
        switch (field) {
          case VariableField::Name:
            return assign(out.name, string(v));
          case VariableField::Value:
            return assign(out.value, variable_value(v));
        }
        return Status{};
      });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

// Tried in a fixed order: a tagged kind, a string, a 32-bit integer, a boolean. Only the attempt
// that the value's JSON kind can match is made: a failed attempt would cost an error message,
// whose position is counted from the start of the document.
Result<VariableTypes> Converter::variable_value(Index at) const {
  const Node& n = node(at);
  switch (n.kind) {
    case NodeKind::Object:
      // A failed tagged read is not reported. It falls through to the shared "did not match any
      // variant" error below.
      if (auto tagged = tagged_value(at)) return std::move(*tagged);
      break;
    case NodeKind::String:
      return vars::Text{std::string(text_of(at))};
    case NodeKind::Int:
      // An Int outside the int32 range also falls through to the shared error rather than
      // reporting "invalid value".
      if (auto number = int32(at)) return vars::Integer{*number};
      break;
    case NodeKind::True:
    case NodeKind::False:
      return vars::Boolean{n.kind == NodeKind::True};
    default:
      break;
  }
  // A container points at its closing bracket, a scalar at its last byte.
  const bool container = n.kind == NodeKind::Object || n.kind == NodeKind::Array;
  // Null, Double, BigUint, Array and Key nodes reach this line directly, without any attempt.
  return std::unexpected(error_at(container ? n.size : n.pos,
                                  "data did not match any variant of untagged enum VariableTypes"));
}

// {"type": <tag>, "value": <list>} for one of the ten tagged kinds; none if `at` is not one.
std::optional<VariableTypes> Converter::tagged_value(Index at) const {
  // Only the value positions are recorded here, so the tag can be checked before any element is
  // converted.
  std::optional<Index> type_at;
  std::optional<Index> value_at;
  auto read = read_fields(at, "a tagged variable", kTaggedFields, [&](TaggedField field, Index v) {
    (field == TaggedField::Type ? type_at : value_at) = v;
    return Status{};
  });
  // `!read` is tested first, so `type_at` is dereferenced only after the field read succeeded. A
  // non-string tag yields none rather than an error.
  if (!read || node(*type_at).kind != NodeKind::String) return std::nullopt;
  // `tagged_kind` maps the tag text to a `VariableKind`. Text it does not recognise yields none.
  auto kind = tagged_kind(text_of(*type_at));
  if (!kind) return std::nullopt;

  // `L` is the vars alternative to build. The element type of its `value` member selects
  // `list<T>`, and `element` is the Converter member that converts each item. For example,
  // `vars::Uid` with `&Converter::int32` reads a list of int32. If any item fails, the whole list
  // is dropped and none is returned.
  auto tagged = [&]<class L>(auto element) -> std::optional<VariableTypes> {
    auto items = list<typename decltype(L::value)::value_type>(*value_at, element);
    if (!items) return std::nullopt;
    return VariableTypes{L{std::move(*items)}};
  };
  switch (*kind) {
    case VariableKind::Uid:
      return tagged.template operator()<vars::Uid>(&Converter::int32);
    case VariableKind::Username:
      return tagged.template operator()<vars::Username>(&Converter::string);
    case VariableKind::Kmod:
      return tagged.template operator()<vars::Kmod>(&Converter::string);
    case VariableKind::Path:
      return tagged.template operator()<vars::Path>(&Converter::string);
    case VariableKind::Package:
      return tagged.template operator()<vars::Package>(&Converter::string);
    case VariableKind::Pvid:
      return tagged.template operator()<vars::Pvid>(&Converter::pvid);
    case VariableKind::Netcard:
      return tagged.template operator()<vars::Netcard>(&Converter::netcard);
    case VariableKind::Box:
      return tagged.template operator()<vars::Box>(&Converter::box_item);
    case VariableKind::Func:
      return tagged.template operator()<vars::Func>(&Converter::string);
    case VariableKind::PathPackage:
      return tagged.template operator()<vars::PathPackage>(&Converter::string);
    // Covers any `VariableKind` not listed above, so an unhandled kind reads as "not tagged"
    // instead of failing.
    default:
      return std::nullopt;
  }
}

// `usb_type` is read as signed 32-bit and `pid` and `vid` as unsigned 32-bit. `serial` and `name`
// accept null as well as a string.
Result<Pvid> Converter::pvid(Index at) const {
  Pvid out;
  auto read = read_fields(at, "struct Pvid", kPvidFields, [&](PvidField field, Index v) {
    switch (field) {
      case PvidField::UsbType:
        return assign(out.usb_type, int32(v));
      case PvidField::Pid:
        return assign(out.pid, uint32(v));
      case PvidField::Vid:
        return assign(out.vid, uint32(v));
      case PvidField::Serial:
        return assign(out.serial, optional_string(v));
      case PvidField::Name:
        return assign(out.name, optional_string(v));
    }
    return Status{};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

// Exactly two spellings are accepted, compared byte for byte. Any other string gets an "unknown
// variant" error listing both.
Result<NetcardType> Converter::netcard_type(Index at) const {
  const Node& n = node(at);
  if (n.kind != NodeKind::String) return std::unexpected(invalid_type(at, "variant identifier"));
  if (text_of(at) == "wireless_card") return NetcardType::WirelessCard;
  if (text_of(at) == "netcard") return NetcardType::Netcard;
  return std::unexpected(error_at(n.pos, "unknown variant `" + std::string(text_of(at)) +
                                             "`, expected `wireless_card` or `netcard`"));
}

Result<Netcard> Converter::netcard(Index at) const {
  Netcard out;
  auto read = read_fields(at, "struct Netcard", kNetcardFields, [&](NetcardField field, Index v) {
    switch (field) {
      case NetcardField::Name:
        return assign(out.name, string(v));
      case NetcardField::NetcardType:
        return assign(out.netcard_type, netcard_type(v));
    }
    return Status{};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

Result<BoxItem> Converter::box_item(Index at) const {
  BoxItem out;
  // Note that the JSON key "box" is stored in `box_name`.
  auto read = read_fields(at, "struct BoxItem", kBoxFields, [&](BoxField field, Index v) {
    switch (field) {
      case BoxField::Username:
        return assign(out.username, string(v));
      case BoxField::Box:
        return assign(out.box_name, string(v));
      case BoxField::Hide:
        return assign(out.hide, boolean(v));
    }
    return Status{};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

}  // namespace trelis::policy_reading
