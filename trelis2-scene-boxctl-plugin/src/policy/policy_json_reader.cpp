// Strict, typed reading of the scene document.
//
// RapidJSON's SAX reader (iterative, so the parser itself never recurses) feeds a flat tree of
// the document's values, each with the stream position it was read at; the records are then
// converted from that tree. Positions in errors are counted in bytes read: a scalar points at
// its last byte, an array or object at its opening bracket, a missing field at the object's
// closing brace, a duplicate field at its key.
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <utility>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "policy/json_format.hpp"
#include "policy/policy_json.hpp"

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
  Object
};

// One value of the document, stored in document order (a container before its contents).
struct Node {
  NodeKind kind = NodeKind::Null;
  std::uint32_t subtree_end = 0;  // index one past this value's last descendant
  std::size_t pos = 0;            // bytes read after the scalar, or after the opening bracket
  std::size_t close = 0;          // containers: bytes read after the closing bracket
  std::size_t key_pos = 0;        // object members: bytes read after the key
  std::string_view key;           // object members: the key
  std::string_view text;          // String
  union {
    std::int64_t i;   // Int
    std::uint64_t u;  // BigUint: above the int64 range
    double d;         // Double
  } number{};
};

using Tree = std::vector<Node>;

// The in-situ stream without RapidJSON's local-copy optimisation (StreamTraits are specialised
// for the base class only), so that Tell() during a handler call counts the bytes read so far:
// with the copy, strings and numbers would be reported before the stream moves past them.
struct InsituStream : rapidjson::InsituStringStream {
  using rapidjson::InsituStringStream::InsituStringStream;
};

// SAX handler that appends the parsed values to a Tree. Strings point into the in-situ buffer.
class TreeBuilder {
 public:
  TreeBuilder(InsituStream& stream, Tree& tree) : stream_(stream), tree_(tree) {}

  bool depth_exceeded() const { return depth_exceeded_; }
  std::size_t stop_pos() const { return stop_pos_; }

  bool Null() { return scalar(NodeKind::Null); }
  bool Bool(bool b) { return scalar(b ? NodeKind::True : NodeKind::False); }
  bool Int(int i) { return integer(i); }
  bool Uint(unsigned u) { return integer(u); }
  bool Int64(std::int64_t i) { return integer(i); }
  bool Uint64(std::uint64_t u) {
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return integer(static_cast<std::int64_t>(u));
    }
    Node& node = add(NodeKind::BigUint);
    node.number.u = u;
    return true;
  }
  bool Double(double d) {
    Node& node = add(NodeKind::Double);
    node.number.d = d;
    return true;
  }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }  // not requested
  bool String(const char* s, rapidjson::SizeType length, bool) {
    Node& node = add(NodeKind::String);
    node.text = std::string_view(s, length);
    return true;
  }
  bool StartObject() { return open(NodeKind::Object); }
  bool Key(const char* s, rapidjson::SizeType length, bool) {
    key_ = std::string_view(s, length);
    key_pos_ = stream_.Tell();
    return true;
  }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool StartArray() { return open(NodeKind::Array); }
  bool EndArray(rapidjson::SizeType) { return close(); }

 private:
  Node& add(NodeKind kind) {
    Node& node = tree_.emplace_back();
    node.kind = kind;
    node.subtree_end = static_cast<std::uint32_t>(tree_.size());
    node.pos = node.close = stream_.Tell();
    if (!open_.empty() && tree_[open_.back()].kind == NodeKind::Object) {
      node.key = key_;
      node.key_pos = key_pos_;
    }
    return node;
  }
  bool scalar(NodeKind kind) {
    add(kind);
    return true;
  }
  bool integer(std::int64_t i) {
    add(NodeKind::Int).number.i = i;
    return true;
  }
  // The iterative parser reports a bracket before it takes it from the stream, a scalar or a key
  // after it.
  bool open(NodeKind kind) {
    if (open_.size() >= kMaxJsonDepth) {
      depth_exceeded_ = true;
      stop_pos_ = stream_.Tell() + 1;
      return false;
    }
    add(kind).pos = stream_.Tell() + 1;
    open_.push_back(static_cast<std::uint32_t>(tree_.size() - 1));
    return true;
  }
  bool close() {
    Node& node = tree_[open_.back()];
    open_.pop_back();
    node.subtree_end = static_cast<std::uint32_t>(tree_.size());
    node.close = stream_.Tell() + 1;
    return true;
  }

  InsituStream& stream_;
  Tree& tree_;
  std::vector<std::uint32_t> open_;  // the containers being read, outermost first
  std::string_view key_;
  std::size_t key_pos_ = 0;
  bool depth_exceeded_ = false;
  std::size_t stop_pos_ = 0;
};

// Parses `buffer` (a copy of `text`, changed in place) into `tree`.
Status build_tree(std::string_view text, std::string& buffer, Tree& tree) {
  InsituStream stream(buffer.data());
  TreeBuilder builder(stream, tree);
  rapidjson::Reader reader;
  constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseIterativeFlag |
                              rapidjson::kParseValidateEncodingFlag;
  rapidjson::ParseResult result = reader.Parse<kFlags>(stream, builder);
  if (builder.depth_exceeded()) {
    return std::unexpected(
        Error::json("recursion limit exceeded" + position_suffix(text, builder.stop_pos())));
  }
  if (result.IsError()) {
    // The offset is that of the offending byte; point at it (or at the last byte at the end).
    return std::unexpected(Error::json(rapidjson::GetParseError_En(result.Code()) +
                                       position_suffix(text, result.Offset() + 1)));
  }
  // The in-situ stream ends at a NUL byte, which is never valid JSON.
  if (stream.Tell() != text.size()) {
    return std::unexpected(
        Error::json(rapidjson::GetParseError_En(rapidjson::kParseErrorDocumentRootNotSingular) +
                    position_suffix(text, stream.Tell() + 1)));
  }
  return {};
}

// The record fields of one object: their keys, which are required, which were seen.
template <std::size_t N>
class FieldSet {
 public:
  FieldSet(std::array<std::string_view, N> names, std::array<bool, N> required)
      : names_(names), required_(required) {}

  // The index of `key`, or -1 for a key that is not a field.
  int find(std::string_view key) const {
    for (std::size_t i = 0; i < N; ++i) {
      if (names_[i] == key) return static_cast<int>(i);
    }
    return -1;
  }
  // Marks field `index` as seen; false if it was seen before.
  bool mark(int index) { return !std::exchange(seen_[static_cast<std::size_t>(index)], true); }
  // The first required field, in declared order, that was not seen.
  std::optional<std::string_view> missing() const {
    for (std::size_t i = 0; i < N; ++i) {
      if (required_[i] && !seen_[i]) return names_[i];
    }
    return std::nullopt;
  }

 private:
  std::array<std::string_view, N> names_;
  std::array<bool, N> required_;
  std::array<bool, N> seen_{};
};

template <class T>
Status assign(T& target, Result<T> value) {
  if (!value) return std::unexpected(std::move(value.error()));
  target = std::move(*value);
  return {};
}

// Converts the tree into the records. Every failure is a JSON error with its position.
class Converter {
 public:
  Converter(std::string_view text, const Tree& tree) : text_(text), tree_(tree) {}

  Result<Policy> policy(std::uint32_t at) const;

 private:
  using Index = std::uint32_t;

  const Node& node(Index at) const { return tree_[at]; }

  // Calls `each(member)` for the members of an object or the elements of an array, in order,
  // until one fails.
  template <class F>
  Status for_each_child(Index at, F each) const {
    for (Index child = at + 1; child < node(at).subtree_end; child = node(child).subtree_end) {
      if (auto done = each(child); !done) return done;
    }
    return {};
  }

  std::size_t child_count(Index at) const {
    std::size_t count = 0;
    for (Index child = at + 1; child < node(at).subtree_end; child = node(child).subtree_end) {
      ++count;
    }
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
        return "integer `" + std::to_string(n.number.i) + "`";
      case NodeKind::BigUint:
        return "integer `" + std::to_string(n.number.u) + "`";
      case NodeKind::Double: {
        char digits[32];
        auto end = std::to_chars(digits, digits + sizeof digits, n.number.d).ptr;
        return "floating point `" + std::string(digits, end) + "`";
      }
      case NodeKind::String:
        return "string \"" + std::string(n.text) + "\"";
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

  Status expect(Index at, NodeKind kind, std::string_view expected) const {
    if (node(at).kind != kind) return std::unexpected(invalid_type(at, expected));
    return {};
  }

  Error duplicate_field(Index member) const {
    return error_at(node(member).key_pos,
                    "duplicate field `" + std::string(node(member).key) + "`");
  }

  Error missing_field(Index object, std::string_view field) const {
    return error_at(node(object).close, "missing field `" + std::string(field) + "`");
  }

  // Reads the fields of the object at `at`: `read(field_index, member)` for each member that is
  // a field; refuses duplicates and, at the end, missing required fields.
  template <std::size_t N, class F>
  Status read_fields(Index at, std::string_view expected, FieldSet<N> fields, F read) const {
    if (auto is_object = expect(at, NodeKind::Object, expected); !is_object) return is_object;
    auto members = for_each_child(at, [&](Index member) -> Status {
      int field = fields.find(node(member).key);
      if (field < 0) return {};
      if (!fields.mark(field)) return std::unexpected(duplicate_field(member));
      return read(field, member);
    });
    if (!members) return members;
    if (auto missing = fields.missing()) return std::unexpected(missing_field(at, *missing));
    return {};
  }

  Result<std::string> string(Index at) const {
    if (node(at).kind != NodeKind::String) return std::unexpected(invalid_type(at, "a string"));
    return std::string(node(at).text);
  }

  Result<std::optional<std::string>> optional_string(Index at) const {
    if (node(at).kind == NodeKind::Null) return std::optional<std::string>{};
    auto text = string(at);
    if (!text) return std::unexpected(std::move(text.error()));
    return std::optional<std::string>(std::move(*text));
  }

  Result<bool> boolean(Index at) const {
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
  Result<std::int64_t> integer(Index at, std::int64_t min, std::int64_t max,
                               std::string_view expected) const {
    const Node& n = node(at);
    if (n.kind == NodeKind::Int && n.number.i >= min && n.number.i <= max) return n.number.i;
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
  Result<std::vector<T>> list(Index at, F element) const {
    if (auto is_array = expect(at, NodeKind::Array, "a sequence"); !is_array) {
      return std::unexpected(std::move(is_array.error()));
    }
    std::vector<T> out;
    out.reserve(child_count(at));
    auto read = for_each_child(at, [&](Index child) -> Status {
      auto value = (this->*element)(child);
      if (!value) return std::unexpected(std::move(value.error()));
      out.push_back(std::move(*value));
      return {};
    });
    if (!read) return std::unexpected(std::move(read.error()));
    return out;
  }

  Result<Interactive> interactive(Index at) const {
    const Node& n = node(at);
    if (n.kind != NodeKind::String) {
      return std::unexpected(invalid_type(at, "string representation of interactive enum"));
    }
    auto value = interactive_from_text(n.text);
    if (!value) {
      return std::unexpected(error_at(n.pos, "invalid interactive value " + std::string(n.text) +
                                                 ": " + value.error().outermost()));
    }
    return *value;
  }

  // A module map; a repeated key replaces the earlier module in its first position.
  Result<std::vector<NamedModule>> module_map(Index at) const {
    if (auto is_object = expect(at, NodeKind::Object, "a map"); !is_object) {
      return std::unexpected(std::move(is_object.error()));
    }
    std::vector<NamedModule> out;
    auto read = for_each_child(at, [&](Index member) -> Status {
      auto value = module(member);
      if (!value) return std::unexpected(std::move(value.error()));
      if (Module* earlier = find_in(out, node(member).key)) {
        *earlier = std::move(*value);
      } else {
        out.push_back(NamedModule{std::string(node(member).key), std::move(*value)});
      }
      return {};
    });
    if (!read) return std::unexpected(std::move(read.error()));
    return out;
  }

  Result<Module> module(Index at) const;
  Result<PolicyRule> rule(Index at) const;
  Result<Variable> variable(Index at) const;
  Result<VariableTypes> variable_value(Index at) const;
  std::optional<VariableTypes> tagged_value(Index at) const;
  Result<Pvid> pvid(Index at) const;
  Result<Netcard> netcard(Index at) const;
  Result<NetcardType> netcard_type(Index at) const;
  Result<BoxItem> box_item(Index at) const;

  std::string_view text_;
  const Tree& tree_;
};

Result<Policy> Converter::policy(Index at) const {
  Policy out;
  FieldSet<9> fields({"scene", "enabled", "addon", "priority", "audit", "interactive",
                      "third_party", "version", "modules"},
                     {true, true, true, true, true, true, true, true, true});
  auto read = read_fields(at, "struct Policy", fields, [&](int field, Index v) -> Status {
    switch (field) {
      case 0:
        return assign(out.scene, string(v));
      case 1:
        return assign(out.enabled, boolean(v));
      case 2:
        return assign(out.addon, string(v));
      case 3:
        return assign(out.priority, int32(v));
      case 4:
        return assign(out.audit, boolean(v));
      case 5:
        return assign(out.interactive, interactive(v));
      case 6:
        return assign(out.third_party, boolean(v));
      case 7:
        return assign(out.version, int32(v));
      default:
        return assign(out.modules, module_map(v));
    }
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

Result<Module> Converter::module(Index at) const {
  Module out;
  FieldSet<9> fields({"type", "enabled", "enable_dyn_changed", "interactive", "modules", "rules",
                      "variables", "addon", "section_changed"},
                     {true, true, false, true, true, true, true, true, false});
  auto read = read_fields(at, "struct Module", fields, [&](int field, Index v) -> Status {
    switch (field) {
      case 0:
        return assign(out.type, string(v));
      case 1:
        return assign(out.enabled, boolean(v));
      case 2:
        return assign(out.enable_dyn_changed, boolean(v));
      case 3:
        return assign(out.interactive, interactive(v));
      case 4:
        return assign(out.modules, module_map(v));
      case 5:
        return assign(out.rules, list<PolicyRule>(v, &Converter::rule));
      case 6:
        return assign(out.variables, list<Variable>(v, &Converter::variable));
      case 7:
        return assign(out.addon, string(v));
      default:
        return assign(out.section_changed, boolean(v));
    }
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

Result<PolicyRule> Converter::rule(Index at) const {
  PolicyRule out;
  FieldSet<9> fields({"name", "operation", "user", "subject", "object", "object_type", "permission",
                      "func", "eval_func"},
                     {false, true, true, true, true, true, true, true, true});
  auto read = read_fields(at, "struct PolicyRule", fields, [&](int field, Index v) -> Status {
    switch (field) {
      case 0:
        return assign(out.name, optional_string(v));
      case 1:
        return assign(out.operation, string(v));
      case 2:
        return assign(out.user, string(v));
      case 3:
        return assign(out.subject, string(v));
      case 4:
        return assign(out.object, string(v));
      case 5:
        return assign(out.object_type, string(v));
      case 6:
        return assign(out.permission, list<std::string>(v, &Converter::string));
      case 7:
        return assign(out.func, string(v));
      default:
        return assign(out.eval_func, string(v));
    }
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

Result<Variable> Converter::variable(Index at) const {
  Variable out;
  FieldSet<2> fields({"name", "value"}, {true, true});
  auto read = read_fields(at, "struct Variable", fields, [&](int field, Index v) -> Status {
    if (field == 0) return assign(out.name, string(v));
    return assign(out.value, variable_value(v));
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
      return vars::Text{std::string(n.text)};
    case NodeKind::Int:
      if (auto number = int32(at)) return vars::Integer{*number};
      break;
    case NodeKind::True:
    case NodeKind::False:
      return vars::Boolean{n.kind == NodeKind::True};
    default:
      break;
  }
  return std::unexpected(
      error_at(n.close, "data did not match any variant of untagged enum VariableTypes"));
}

// {"type": <tag>, "value": <list>} for one of the ten tagged kinds; none if `at` is not one.
std::optional<VariableTypes> Converter::tagged_value(Index at) const {
  std::optional<Index> type_at;
  std::optional<Index> value_at;
  FieldSet<2> fields({"type", "value"}, {true, true});
  auto read = read_fields(at, "a tagged variable", fields, [&](int field, Index v) -> Status {
    (field == 0 ? type_at : value_at) = v;
    return {};
  });
  if (!read || node(*type_at).kind != NodeKind::String) return std::nullopt;
  auto kind = tagged_kind(node(*type_at).text);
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
  FieldSet<5> fields({"usb_type", "pid", "vid", "serial", "name"},
                     {true, true, true, false, false});
  auto read = read_fields(at, "struct Pvid", fields, [&](int field, Index v) -> Status {
    switch (field) {
      case 0:
        return assign(out.usb_type, int32(v));
      case 1:
        return assign(out.pid, uint32(v));
      case 2:
        return assign(out.vid, uint32(v));
      case 3:
        return assign(out.serial, optional_string(v));
      default:
        return assign(out.name, optional_string(v));
    }
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

Result<NetcardType> Converter::netcard_type(Index at) const {
  const Node& n = node(at);
  if (n.kind != NodeKind::String) return std::unexpected(invalid_type(at, "variant identifier"));
  if (n.text == "wireless_card") return NetcardType::WirelessCard;
  if (n.text == "netcard") return NetcardType::Netcard;
  return std::unexpected(error_at(n.pos, "unknown variant `" + std::string(n.text) +
                                             "`, expected `wireless_card` or `netcard`"));
}

Result<Netcard> Converter::netcard(Index at) const {
  Netcard out;
  FieldSet<2> fields({"name", "netcard_type"}, {true, true});
  auto read = read_fields(at, "struct Netcard", fields, [&](int field, Index v) -> Status {
    if (field == 0) return assign(out.name, string(v));
    return assign(out.netcard_type, netcard_type(v));
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

Result<BoxItem> Converter::box_item(Index at) const {
  BoxItem out;
  FieldSet<3> fields({"username", "box", "hide"}, {true, true, true});
  auto read = read_fields(at, "struct BoxItem", fields, [&](int field, Index v) -> Status {
    switch (field) {
      case 0:
        return assign(out.username, string(v));
      case 1:
        return assign(out.box_name, string(v));
      default:
        return assign(out.hide, boolean(v));
    }
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

}  // namespace

Result<Policy> parse_policy(std::string_view json) {
  // RapidJSON's UTF-8 check reads every continuation byte that a lead byte announces, even past
  // the terminating NUL: three more NULs keep a sequence cut short at the end inside the buffer.
  std::string buffer(json);
  buffer.append(3, '\0');
  Tree tree;
  tree.reserve(json.size() / 16 + 1);
  if (auto built = build_tree(json, buffer, tree); !built) {
    return std::unexpected(std::move(built.error()));
  }
  return Converter(json, tree).policy(0);
}

}  // namespace trelis
