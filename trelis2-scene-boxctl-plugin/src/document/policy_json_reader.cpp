// Strict, typed reading of the scene document.
//
// RapidJSON's SAX reader (iterative, so the parser itself never recurses) feeds a flat tree of
// the document's values, each with the stream position it was read at; the records are then
// converted from that tree. The text is read where it lies: a string without escapes is a view
// into it, only the few with escapes are kept decoded beside the tree. Positions in errors are
// counted in bytes read: a scalar points at its last byte, an array or object at its opening
// bracket, a missing field at the object's closing brace, a duplicate field at its key.
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <unordered_map>
#include <utility>

#include "document/json_format.hpp"
#include "document/json_reading.hpp"
#include "document/policy_json.hpp"
#include "io/huge_pages.hpp"

namespace trelis {
namespace {

enum class NodeKind : std::uint8_t {
  Null,
  False,
  True,
  Int,
  BigUint,
  Double,
  String,
  Array,
  Object,
  Key,  // an object member's key; its value is the next node
};

// One value of the document (or one key), stored in document order: a container before its
// contents, a key before its value.
struct Node {
  union {
    const char* text;  // String, Key
    std::int64_t i;    // Int
    std::uint64_t u;   // BigUint: above the int64 range
    double d;          // Double
  } value{};
  std::uint32_t size = 0;  // String, Key: the length; containers: bytes read after the closing
                           // bracket
  std::uint32_t end = 0;   // index one past this node and its contents
  std::uint32_t pos = 0;   // bytes read after a scalar or key; after a container's opening bracket
  NodeKind kind = NodeKind::Null;
};

using Tree = std::vector<Node>;

// SAX handler that appends the parsed values to a Tree.
class TreeBuilder {
 public:
  TreeBuilder(std::string_view text, json_reading::PaddedStream& stream, Tree& tree)
      : text_(text), stream_(stream), tree_(tree), checks_(text) {}

  const json_reading::Checks& checks() const { return checks_; }

  bool Null() { return scalar(NodeKind::Null); }
  bool Bool(bool b) { return scalar(b ? NodeKind::True : NodeKind::False); }
  bool Int(int i) { return integer(i); }
  bool Uint(unsigned u) { return integer(u); }
  bool Int64(std::int64_t i) { return integer(i); }
  bool Uint64(std::uint64_t u) {
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return integer(static_cast<std::int64_t>(u));
    }
    add(NodeKind::BigUint).value.u = u;
    return true;
  }
  bool Double(double d) {
    add(NodeKind::Double).value.d = d;
    return true;
  }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }  // not requested
  bool String(const char* s, rapidjson::SizeType length, bool) {
    return text(NodeKind::String, s, length);
  }
  bool Key(const char* s, rapidjson::SizeType length, bool) {
    return text(NodeKind::Key, s, length);
  }
  bool StartObject() { return open(NodeKind::Object); }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool StartArray() { return open(NodeKind::Array); }
  bool EndArray(rapidjson::SizeType) { return close(); }

 private:
  std::uint32_t consumed() const { return static_cast<std::uint32_t>(stream_.Tell()); }

  Node& add(NodeKind kind) {
    Node& node = tree_.emplace_back();
    node.kind = kind;
    node.end = static_cast<std::uint32_t>(tree_.size());
    node.pos = consumed();
    return node;
  }
  bool scalar(NodeKind kind) {
    add(kind);
    return true;
  }
  bool integer(std::int64_t i) {
    add(NodeKind::Int).value.i = i;
    return true;
  }
  // The reader hands over a decoded copy; without escapes it equals the text just read, which
  // the node then points into.
  bool text(NodeKind kind, const char* decoded, rapidjson::SizeType length) {
    if (!checks_.check_string({decoded, length}, stream_.Tell())) return false;
    const char* raw = text_.data() + stream_.Tell() - 1 - length;
    Node& node = add(kind);
    node.size = length;
    if (std::memcmp(raw, decoded, length) == 0) {
      node.value.text = raw;
    } else {
      node.value.text = unescaped_.emplace_back(decoded, length).data();
    }
    return true;
  }
  // The iterative parser reports a bracket before it takes it from the stream, a scalar or a key
  // after it.
  bool open(NodeKind kind) {
    if (!checks_.enter()) return false;
    add(kind).pos = consumed() + 1;
    open_.push_back(static_cast<std::uint32_t>(tree_.size() - 1));
    return true;
  }
  bool close() {
    checks_.leave();
    Node& node = tree_[open_.back()];
    open_.pop_back();
    node.end = static_cast<std::uint32_t>(tree_.size());
    node.size = consumed() + 1;
    return true;
  }

  std::string_view text_;
  json_reading::PaddedStream& stream_;
  Tree& tree_;
  json_reading::Checks checks_;
  std::vector<std::uint32_t> open_;  // the containers being read, outermost first
  std::deque<std::string> unescaped_;
};

// The fields of one record: their keys and which are required, in the order of `Field`.
template <class Field, std::size_t N>
struct FieldTable {
  std::array<std::string_view, N> names;
  std::array<bool, N> required;
};

// Which fields of one object were seen.
template <class Field, std::size_t N>
class FieldSet {
 public:
  explicit FieldSet(const FieldTable<Field, N>& table) : table_(table) {}

  // The field named `key`, or none for a key that is not a field.
  std::optional<Field> find(std::string_view key) const {
    for (std::size_t i = 0; i < N; ++i) {
      if (table_.names[i] == key) return static_cast<Field>(i);
    }
    return std::nullopt;
  }
  // Marks `field` as seen; false if it was seen before.
  bool mark(Field field) { return !std::exchange(seen_[static_cast<std::size_t>(field)], true); }
  // The first required field, in declared order, that was not seen.
  std::optional<std::string_view> missing() const {
    for (std::size_t i = 0; i < N; ++i) {
      if (table_.required[i] && !seen_[i]) return table_.names[i];
    }
    return std::nullopt;
  }

 private:
  const FieldTable<Field, N>& table_;
  std::array<bool, N> seen_{};
};

enum class PolicyField {
  Scene,
  Enabled,
  Addon,
  Priority,
  Audit,
  Interactive,
  ThirdParty,
  Version,
  Modules
};
constexpr FieldTable<PolicyField, 9> kPolicyFields{
    {"scene", "enabled", "addon", "priority", "audit", "interactive", "third_party", "version",
     "modules"},
    {true, true, true, true, true, true, true, true, true}};

enum class ModuleField {
  Type,
  Enabled,
  EnableDynChanged,
  Interactive,
  Modules,
  Rules,
  Variables,
  Addon,
  SectionChanged
};
constexpr FieldTable<ModuleField, 9> kModuleFields{
    {"type", "enabled", "enable_dyn_changed", "interactive", "modules", "rules", "variables",
     "addon", "section_changed"},
    {true, true, false, true, true, true, true, true, false}};

enum class RuleField {
  Name,
  Operation,
  User,
  Subject,
  Object,
  ObjectType,
  Permission,
  Func,
  EvalFunc
};
constexpr FieldTable<RuleField, 9> kRuleFields{
    {"name", "operation", "user", "subject", "object", "object_type", "permission", "func",
     "eval_func"},
    {false, true, true, true, true, true, true, true, true}};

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

template <class T>
[[nodiscard]] Status assign(T& target, Result<T> value) {
  if (!value) return std::unexpected(std::move(value.error()));
  target = std::move(*value);
  return {};
}

// Converts the tree into the records. Every failure is a JSON error with its position.
class Converter {
 public:
  Converter(std::string_view text, const Tree& tree) : text_(text), tree_(tree) {}

  [[nodiscard]] Result<Policy> policy(std::uint32_t at) const;

 private:
  using Index = std::uint32_t;

  const Node& node(Index at) const { return tree_[at]; }
  std::string_view text_of(Index at) const { return {node(at).value.text, node(at).size}; }

  // Calls `each(element)` for the elements of an array, in order, until one fails.
  template <class F>
  [[nodiscard]] Status for_each_element(Index at, F each) const {
    for (Index child = at + 1; child < node(at).end; child = node(child).end) {
      if (auto done = each(child); !done) return done;
    }
    return {};
  }

  // Calls `each(key, value)` for the members of an object, in order, until one fails.
  template <class F>
  [[nodiscard]] Status for_each_member(Index at, F each) const {
    for (Index key = at + 1; key < node(at).end; key = node(key + 1).end) {
      if (auto done = each(key, key + 1); !done) return done;
    }
    return {};
  }

  std::size_t element_count(Index at) const {
    std::size_t count = 0;
    for (Index child = at + 1; child < node(at).end; child = node(child).end) ++count;
    return count;
  }

  Error error_at(std::size_t pos, std::string message) const {
    return Error::json(std::move(message) + position_suffix(text_, pos));
  }

  std::string unexpected_text(Index at) const {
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
    return "value";
  }

  Error invalid_type(Index at, std::string_view expected) const {
    return error_at(node(at).pos,
                    "invalid type: " + unexpected_text(at) + ", expected " + std::string(expected));
  }

  [[nodiscard]] Status expect(Index at, NodeKind kind, std::string_view expected) const {
    if (node(at).kind != kind) return std::unexpected(invalid_type(at, expected));
    return {};
  }

  // Reads the fields of the object at `at`: `read(field, value)` for each member that is a
  // field; refuses duplicates and, at the end, missing required fields.
  template <class Field, std::size_t N, class F>
  [[nodiscard]] Status read_fields(Index at, std::string_view expected,
                                   const FieldTable<Field, N>& table, F read) const {
    if (auto is_object = expect(at, NodeKind::Object, expected); !is_object) return is_object;
    FieldSet<Field, N> fields(table);
    auto members = for_each_member(at, [&](Index key, Index value) -> Status {
      auto field = fields.find(text_of(key));
      if (!field) return {};
      if (!fields.mark(*field)) {
        return std::unexpected(
            error_at(node(key).pos, "duplicate field `" + std::string(text_of(key)) + "`"));
      }
      return read(*field, value);
    });
    if (!members) return members;
    if (auto missing = fields.missing()) {
      return std::unexpected(
          error_at(node(at).size, "missing field `" + std::string(*missing) + "`"));
    }
    return {};
  }

  [[nodiscard]] Result<std::string> string(Index at) const {
    if (node(at).kind != NodeKind::String) return std::unexpected(invalid_type(at, "a string"));
    return std::string(text_of(at));
  }

  [[nodiscard]] Result<std::optional<std::string>> optional_string(Index at) const {
    if (node(at).kind == NodeKind::Null) return std::optional<std::string>{};
    auto text = string(at);
    if (!text) return std::unexpected(std::move(text.error()));
    return std::optional<std::string>(std::move(*text));
  }

  [[nodiscard]] Result<bool> boolean(Index at) const {
    switch (node(at).kind) {
      case NodeKind::True:
        return true;
      case NodeKind::False:
        return false;
      default:
        return std::unexpected(invalid_type(at, "a boolean"));
    }
  }

  // An integer in [min, max]; `expected` names the type in errors.
  [[nodiscard]] Result<std::int64_t> integer(Index at, std::int64_t min, std::int64_t max,
                                             std::string_view expected) const {
    const Node& n = node(at);
    if (n.kind == NodeKind::Int && n.value.i >= min && n.value.i <= max) return n.value.i;
    if (n.kind == NodeKind::Int || n.kind == NodeKind::BigUint) {
      return std::unexpected(error_at(
          n.pos, "invalid value: " + unexpected_text(at) + ", expected " + std::string(expected)));
    }
    return std::unexpected(invalid_type(at, expected));
  }

  Result<std::int32_t> int32(Index at) const {
    auto value = integer(at, std::numeric_limits<std::int32_t>::min(),
                         std::numeric_limits<std::int32_t>::max(), "i32");
    if (!value) return std::unexpected(std::move(value.error()));
    return static_cast<std::int32_t>(*value);
  }

  Result<std::uint32_t> uint32(Index at) const {
    auto value = integer(at, 0, std::numeric_limits<std::uint32_t>::max(), "u32");
    if (!value) return std::unexpected(std::move(value.error()));
    return static_cast<std::uint32_t>(*value);
  }

  template <class T, class F>
  [[nodiscard]] Result<std::vector<T>> list(Index at, F element) const {
    if (auto is_array = expect(at, NodeKind::Array, "a sequence"); !is_array) {
      return std::unexpected(std::move(is_array.error()));
    }
    std::vector<T> out;
    out.reserve(element_count(at));
    auto read = for_each_element(at, [&](Index child) -> Status {
      auto value = (this->*element)(child);
      if (!value) return std::unexpected(std::move(value.error()));
      out.push_back(std::move(*value));
      return {};
    });
    if (!read) return std::unexpected(std::move(read.error()));
    return out;
  }

  [[nodiscard]] Result<Interactive> interactive(Index at) const {
    const Node& n = node(at);
    if (n.kind != NodeKind::String) {
      return std::unexpected(invalid_type(at, "string representation of interactive enum"));
    }
    auto value = interactive_from_text(text_of(at));
    if (!value) {
      return std::unexpected(error_at(n.pos, "invalid interactive value " +
                                                 std::string(text_of(at)) + ": " +
                                                 value.error().outermost()));
    }
    return *value;
  }

  // A module map in document order; a repeated key replaces the earlier module in its first
  // position. An index of the keys read so far keeps this linear in the number of modules.
  [[nodiscard]] Result<std::vector<NamedModule>> module_map(Index at) const {
    if (auto is_object = expect(at, NodeKind::Object, "a map"); !is_object) {
      return std::unexpected(std::move(is_object.error()));
    }
    std::vector<NamedModule> out;
    std::unordered_map<std::string_view, std::size_t> position;
    auto read = for_each_member(at, [&](Index key, Index value) -> Status {
      auto module_read = module(value);
      if (!module_read) return std::unexpected(std::move(module_read.error()));
      auto [found, added] = position.try_emplace(text_of(key), out.size());
      if (added) {
        out.push_back(NamedModule{std::string(text_of(key)), std::move(*module_read)});
      } else {
        out[found->second].module = std::move(*module_read);
      }
      return {};
    });
    if (!read) return std::unexpected(std::move(read.error()));
    return out;
  }

  [[nodiscard]] Result<Module> module(Index at) const;
  [[nodiscard]] Result<PolicyRule> rule(Index at) const;
  [[nodiscard]] Result<Variable> variable(Index at) const;
  [[nodiscard]] Result<VariableTypes> variable_value(Index at) const;
  std::optional<VariableTypes> tagged_value(Index at) const;
  [[nodiscard]] Result<Pvid> pvid(Index at) const;
  [[nodiscard]] Result<Netcard> netcard(Index at) const;
  [[nodiscard]] Result<NetcardType> netcard_type(Index at) const;
  [[nodiscard]] Result<BoxItem> box_item(Index at) const;

  std::string_view text_;
  const Tree& tree_;
};

Result<Policy> Converter::policy(Index at) const {
  Policy out;
  auto read = read_fields(at, "struct Policy", kPolicyFields, [&](PolicyField field, Index v) {
    switch (field) {
      case PolicyField::Scene:
        return assign(out.scene, string(v));
      case PolicyField::Enabled:
        return assign(out.enabled, boolean(v));
      case PolicyField::Addon:
        return assign(out.addon, string(v));
      case PolicyField::Priority:
        return assign(out.priority, int32(v));
      case PolicyField::Audit:
        return assign(out.audit, boolean(v));
      case PolicyField::Interactive:
        return assign(out.interactive, interactive(v));
      case PolicyField::ThirdParty:
        return assign(out.third_party, boolean(v));
      case PolicyField::Version:
        return assign(out.version, int32(v));
      case PolicyField::Modules:
        return assign(out.modules, module_map(v));
    }
    return Status{};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

Result<Module> Converter::module(Index at) const {
  Module out;
  auto read = read_fields(at, "struct Module", kModuleFields, [&](ModuleField field, Index v) {
    switch (field) {
      case ModuleField::Type:
        return assign(out.type, string(v));
      case ModuleField::Enabled:
        return assign(out.enabled, boolean(v));
      case ModuleField::EnableDynChanged:
        return assign(out.enable_dyn_changed, boolean(v));
      case ModuleField::Interactive:
        return assign(out.interactive, interactive(v));
      case ModuleField::Modules:
        return assign(out.modules, module_map(v));
      case ModuleField::Rules:
        return assign(out.rules, list<PolicyRule>(v, &Converter::rule));
      case ModuleField::Variables:
        return assign(out.variables, list<Variable>(v, &Converter::variable));
      case ModuleField::Addon:
        return assign(out.addon, string(v));
      case ModuleField::SectionChanged:
        return assign(out.section_changed, boolean(v));
    }
    return Status{};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

Result<PolicyRule> Converter::rule(Index at) const {
  PolicyRule out;
  auto read = read_fields(at, "struct PolicyRule", kRuleFields, [&](RuleField field, Index v) {
    switch (field) {
      case RuleField::Name:
        return assign(out.name, optional_string(v));
      case RuleField::Operation:
        return assign(out.operation, string(v));
      case RuleField::User:
        return assign(out.user, string(v));
      case RuleField::Subject:
        return assign(out.subject, string(v));
      case RuleField::Object:
        return assign(out.object, string(v));
      case RuleField::ObjectType:
        return assign(out.object_type, string(v));
      case RuleField::Permission:
        return assign(out.permission, list<std::string>(v, &Converter::string));
      case RuleField::Func:
        return assign(out.func, string(v));
      case RuleField::EvalFunc:
        return assign(out.eval_func, string(v));
    }
    return Status{};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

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
      if (auto tagged = tagged_value(at)) return std::move(*tagged);
      break;
    case NodeKind::String:
      return vars::Text{std::string(text_of(at))};
    case NodeKind::Int:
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
  return std::unexpected(error_at(container ? n.size : n.pos,
                                  "data did not match any variant of untagged enum VariableTypes"));
}

// {"type": <tag>, "value": <list>} for one of the ten tagged kinds; none if `at` is not one.
std::optional<VariableTypes> Converter::tagged_value(Index at) const {
  std::optional<Index> type_at;
  std::optional<Index> value_at;
  auto read = read_fields(at, "a tagged variable", kTaggedFields, [&](TaggedField field, Index v) {
    (field == TaggedField::Type ? type_at : value_at) = v;
    return Status{};
  });
  if (!read || node(*type_at).kind != NodeKind::String) return std::nullopt;
  auto kind = tagged_kind(text_of(*type_at));
  if (!kind) return std::nullopt;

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
    default:
      return std::nullopt;
  }
}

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

}  // namespace

Result<Policy> parse_policy_padded(std::string_view padded) {
  std::string_view text = padded.substr(0, padded.size() - kJsonPadding);
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(Error::json("the document is larger than 4 GiB"));
  }
  Tree tree;
  tree.reserve(text.size() / 16 + 1);
  advise_huge_pages(tree.data(), tree.capacity() * sizeof(Node));
  json_reading::PaddedStream stream(padded.data());
  TreeBuilder builder(text, stream, tree);
  if (auto read = json_reading::read(text, stream, builder); !read) {
    return std::unexpected(std::move(read.error()));
  }
  return Converter(text, tree).policy(0);
}

Result<Policy> parse_policy(std::string_view json) {
  std::string padded;
  padded.reserve(json.size() + kJsonPadding);
  padded.append(json).append(kJsonPadding, '\0');
  return parse_policy_padded(padded);
}

}  // namespace trelis
