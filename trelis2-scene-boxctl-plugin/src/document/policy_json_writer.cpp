// Writing the scene document: RapidJSON's PrettyWriter with an indent of two blanks, members in
// the document's fixed order, strings as UTF-8.
#include <type_traits>

#include "document/json_assert.hpp"  // before RapidJSON's headers

#include <rapidjson/prettywriter.h>

#include "document/json_format.hpp"
#include "document/policy_json.hpp"
#include "text/utf8.hpp"

namespace trelis {
namespace {

// RapidJSON's output stream over an OutputBuffer.
struct JsonStream {
  using Ch = char;
  // Refers to the caller's buffer without owning it; the writer hands it each byte one at a time.
  OutputBuffer& out;
  void Put(char c) { out.put(c); }
  // RapidJSON requires a Flush member; nothing is buffered here, so there is nothing to do.
  void Flush() {}
};

// RapidJSON 1.1.0's PrettyWriter drops its writeFlags (kWriteValidateEncodingFlag does not
// compile), so strings are checked for UTF-8 here before they are written.
using JsonWriter = rapidjson::PrettyWriter<JsonStream>;

// Each function writes one value and returns false once a string is not valid UTF-8 (the only
// way writing can fail).
class DocumentWriter {
 public:
  // Keeps a reference, so the writer and its stream must outlive this object; write_policy_json
  // uses it as a temporary.
  explicit DocumentWriter(JsonWriter& out) : out_(out) {}

  // The && chain stops at the first false, so after a bad string nothing more is written and the
  // output holds a cut-off document. interactive is written as its text, not as a number.
  bool policy(const Policy& p) {
    return out_.StartObject() && key("scene") && string(p.scene) && key("enabled") &&
           out_.Bool(p.enabled) && key("addon") && string(p.addon) && key("priority") &&
           out_.Int(p.priority) && key("audit") && out_.Bool(p.audit) && key("interactive") &&
           string(interactive_text(p.interactive)) && key("third_party") &&
           out_.Bool(p.third_party) && key("version") && out_.Int(p.version) && key("modules") &&
           module_map(p.modules) && out_.EndObject();
  }

 private:
  // UTF-8 is checked before anything of the name reaches the writer. Passing the length keeps any
  // embedded NUL bytes and needs no terminator.
  bool key(std::string_view name) {
    if (utf8_error(name)) return false;
    return out_.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
  }
  bool string(std::string_view text) {
    if (utf8_error(text)) return false;
    return out_.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  }
  // An absent value is written as null, not left out, so Pvid objects always carry "serial" and
  // "name".
  bool optional_string(const std::optional<std::string>& text) {
    return text ? string(*text) : out_.Null();
  }

  // An empty vector gives []. The first item that fails ends writing with the array still open.
  template <class T, class F>
  bool list(const std::vector<T>& items, F write_item) {
    if (!out_.StartArray()) return false;
    for (const T& item : items) {
      if (!write_item(item)) return false;
    }
    return out_.EndArray();
  }

  // Entries are written in vector order. A key that repeats in the vector is written again; when
  // the document is read back, member lookup in policy_value.cpp takes the last one.
  bool module_map(const std::vector<NamedModule>& modules) {
    if (!out_.StartObject()) return false;
    for (const NamedModule& entry : modules) {
      if (!key(entry.key) || !module(entry.module)) return false;
    }
    return out_.EndObject();
  }

  // Nested modules recurse through module_map, so the output is as deep as the Policy's nesting.
  bool module(const Module& m) {
    return out_.StartObject() && key("type") && string(m.type) && key("enabled") &&
           out_.Bool(m.enabled) && key("interactive") && string(interactive_text(m.interactive)) &&
           key("modules") && module_map(m.modules) && key("rules") &&
           list(m.rules, [&](const PolicyRule& r) { return rule(r); }) && key("variables") &&
           list(m.variables, [&](const Variable& v) { return variable(v); }) && key("addon") &&
           string(m.addon) && out_.EndObject();
  }

  // Unlike optional_string, an absent name leaves the key out altogether; when present, it is the
  // first member.
  bool rule(const PolicyRule& r) {
    if (!out_.StartObject()) return false;
    if (r.name && !(key("name") && string(*r.name))) return false;
    return key("operation") && string(r.operation) && key("user") && string(r.user) &&
           key("subject") && string(r.subject) && key("object") && string(r.object) &&
           key("object_type") && string(r.object_type) && key("permission") &&
           list(r.permission, [&](const std::string& s) { return string(s); }) && key("func") &&
           string(r.func) && key("eval_func") && string(r.eval_func) && out_.EndObject();
  }

  // std::visit picks the variable_value overload for the alternative that is held. Tagged lists
  // become {"type", "value": [...]} objects, while text, integers and booleans are written bare.
  bool variable(const Variable& v) {
    return out_.StartObject() && key("name") && string(v.name) && key("value") &&
           std::visit([&](const auto& value) { return variable_value(value); }, v.value) &&
           out_.EndObject();
  }

  // T and K are deduced from the TaggedList. K picks the "type" text, and T picks the element
  // overload for each item.
  template <class T, VariableKind K>
  bool variable_value(const vars::TaggedList<T, K>& tagged) {
    return out_.StartObject() && key("type") && string(variable_tag(K)) && key("value") &&
           list(tagged.value, [&](const T& item) { return element(item); }) && out_.EndObject();
  }
  bool variable_value(const vars::Text& text) { return string(text.value); }
  bool variable_value(const vars::Integer& number) { return out_.Int(number.value); }
  bool variable_value(const vars::Boolean& flag) { return out_.Bool(flag.value); }

  bool element(std::int32_t uid) { return out_.Int(uid); }
  bool element(const std::string& text) { return string(text); }
  // usb_type is written signed, while pid and vid are written unsigned.
  bool element(const Pvid& p) {
    return out_.StartObject() && key("usb_type") && out_.Int(p.usb_type) && key("pid") &&
           out_.Uint(p.pid) && key("vid") && out_.Uint(p.vid) && key("serial") &&
           optional_string(p.serial) && key("name") && optional_string(p.name) && out_.EndObject();
  }
  // Only WirelessCard gives "wireless_card"; every other NetcardType value is written as
  // "netcard".
  bool element(const Netcard& n) {
    return out_.StartObject() && key("name") && string(n.name) && key("netcard_type") &&
           string(n.netcard_type == NetcardType::WirelessCard ? "wireless_card" : "netcard") &&
           out_.EndObject();
  }
  // box_name is written under the key "box", the key that box_item in policy_value.cpp reads.
  bool element(const BoxItem& b) {
    return out_.StartObject() && key("username") && string(b.username) && key("box") &&
           string(b.box_name) && key("hide") && out_.Bool(b.hide) && out_.EndObject();
  }

  JsonWriter& out_;
};

}  // namespace

// A false result can only come from a string that is not valid UTF-8, and the error does not say
// which one. Whatever was written before that point stays in `out`.
Status write_policy_json(const Policy& policy, OutputBuffer& out) {
  JsonStream stream{out};
  JsonWriter writer(stream);
  // Set before the first value, so every level is indented by two blanks.
  writer.SetIndent(' ', 2);
  if (!DocumentWriter(writer).policy(policy)) {
    return std::unexpected(Error::json("a string is not valid UTF-8"));
  }
  return {};
}

// On failure the partly written text is dropped with `out` and the error is passed on unchanged.
Result<std::string> serialize_policy(const Policy& policy) {
  StringOutput out;
  if (auto written = write_policy_json(policy, out); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return std::move(out.text());
}

}  // namespace trelis
