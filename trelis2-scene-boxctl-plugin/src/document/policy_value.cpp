// The scene document as a RapidJSON Document, and the box-list query over it.
#include "document/policy_value.hpp"

#include <array>
#include <utility>

#include "document/json_assert.hpp"  // before RapidJSON's headers

#include <rapidjson/document.h>

#include "document/json_format.hpp"
#include "document/json_reading.hpp"
#include "io/file_io.hpp"

namespace trelis {

// A document whose allocations throw std::bad_alloc when memory runs out.
using Document = rapidjson::GenericDocument<rapidjson::UTF8<>,
                                            rapidjson::MemoryPoolAllocator<json_reading::Allocator>,
                                            json_reading::Allocator>;

using Value = Document::ValueType;

struct PolicyValue::Impl {
  Document document;
};

PolicyValue::PolicyValue(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PolicyValue::PolicyValue(PolicyValue&&) noexcept = default;
PolicyValue& PolicyValue::operator=(PolicyValue&&) noexcept = default;
PolicyValue::~PolicyValue() = default;

namespace {

// Passes the SAX events on to the document, making the reading's checks.
class CheckedHandler {
 public:
  CheckedHandler(std::string_view text, Document& document, json_reading::BoundedStream& stream)
      : document_(document), stream_(stream), checks_(text) {}

  const json_reading::Checks& checks() const { return checks_; }

  bool Null() { return document_.Null(); }
  bool Bool(bool b) { return document_.Bool(b); }
  bool Int(int i) { return document_.Int(i); }
  bool Uint(unsigned u) { return document_.Uint(u); }
  bool Int64(std::int64_t i) { return document_.Int64(i); }
  bool Uint64(std::uint64_t u) { return document_.Uint64(u); }
  bool Double(double d) { return document_.Double(d); }
  bool RawNumber(const char* s, rapidjson::SizeType length, bool copy) {
    return document_.RawNumber(s, length, copy);
  }
  bool String(const char* s, rapidjson::SizeType length, bool copy) {
    return checks_.check_string({s, length}, stream_.Tell()) && document_.String(s, length, copy);
  }
  bool Key(const char* s, rapidjson::SizeType length, bool copy) {
    return checks_.check_string({s, length}, stream_.Tell()) && document_.Key(s, length, copy);
  }
  bool StartObject() { return checks_.enter() && document_.StartObject(); }
  bool EndObject(rapidjson::SizeType members) {
    checks_.leave();
    return document_.EndObject(members);
  }
  bool StartArray() { return checks_.enter() && document_.StartArray(); }
  bool EndArray(rapidjson::SizeType elements) {
    checks_.leave();
    return document_.EndArray(elements);
  }

 private:
  Document& document_;
  json_reading::BoundedStream& stream_;
  json_reading::Checks checks_;
};

std::string_view view(const Value& string) {
  return {string.GetString(), string.GetStringLength()};
}

// The value of member `name` of an object, the last one if the name repeats (as when later
// entries replace earlier ones); null if `value` is null, not an object or has no such member.
const Value* member(const Value* value, std::string_view name) {
  if (value == nullptr || !value->IsObject()) return nullptr;
  const Value* found = nullptr;
  for (const auto& m : value->GetObject()) {
    if (view(m.name) == name) found = &m.value;
  }
  return found;
}

// @.name == "box_list": a missing member or a non-string compares unequal.
bool is_box_list_variable(const Value& candidate) {
  const Value* name = member(&candidate, "name");
  return name != nullptr && name->IsString() && view(*name) == "box_list";
}

// [?@.name == "box_list"].value.value over the elements of an array or the member values of an
// object; the first node selected, or null.
const Value* first_box_list_value(const Value* variables) {
  auto select = [](const Value& candidate) -> const Value* {
    if (!is_box_list_variable(candidate)) return nullptr;
    return member(member(&candidate, "value"), "value");
  };
  if (variables == nullptr) return nullptr;
  if (variables->IsArray()) {
    for (const auto& element : variables->GetArray()) {
      if (const auto* found = select(element)) return found;
    }
  } else if (variables->IsObject()) {
    for (const auto& m : variables->GetObject()) {
      if (const auto* found = select(m.value)) return found;
    }
  }
  return nullptr;
}

// A box from {"username": .., "box": .., "hide": ..} (other keys ignored, none repeated) or from
// [username, box, hide]; none for anything else.
std::optional<BoxItem> box_item(const Value& value) {
  if (value.IsArray()) {
    if (value.Size() != 3 || !value[0].IsString() || !value[1].IsString() || !value[2].IsBool()) {
      return std::nullopt;
    }
    return BoxItem{std::string(view(value[0])), std::string(view(value[1])), value[2].GetBool()};
  }
  if (!value.IsObject()) return std::nullopt;
  BoxItem item;
  std::array<bool, 3> seen{};
  for (const auto& m : value.GetObject()) {
    std::string_view key = view(m.name);
    int field = key == "username" ? 0 : key == "box" ? 1 : key == "hide" ? 2 : -1;
    if (field < 0) continue;
    if (std::exchange(seen[static_cast<std::size_t>(field)], true)) return std::nullopt;
    if (field == 2) {
      if (!m.value.IsBool()) return std::nullopt;
      item.hide = m.value.GetBool();
    } else {
      if (!m.value.IsString()) return std::nullopt;
      (field == 0 ? item.username : item.box_name) = std::string(view(m.value));
    }
  }
  if (!seen[0] || !seen[1] || !seen[2]) return std::nullopt;
  return item;
}

}  // namespace

Result<PolicyValue> parse_policy_value(std::string_view json) {
  auto impl = std::make_unique<PolicyValue::Impl>();
  json_reading::BoundedStream stream(json.data(), json.size());
  CheckedHandler handler(json, impl->document, stream);
  Status read;
  auto generate = [&](Document&) {
    read = json_reading::read(json, stream, handler);
    return read.has_value();
  };
  impl->document.Populate(generate);
  if (!read) return std::unexpected(std::move(read.error()));
  return PolicyValue(std::move(impl));
}

Result<PolicyValue> load_policy_value(const std::string& path) {
  auto bytes = read_regular_file(path);
  if (!bytes) {
    return std::unexpected(
        std::move(bytes.error())
            .context("failed to read plugin policy json from file " + path, path));
  }
  auto value = parse_policy_value(*bytes);
  if (!value) {
    return std::unexpected(
        std::move(value.error()).context("when deserializing loaded json bytes to policy value"));
  }
  return value;
}

std::optional<std::vector<BoxItem>> select_box_list(const PolicyValue& document) {
  const Value& root = document.impl_->document;
  const Value* boxctl = member(member(&root, "modules"), "boxctl");
  const Value* list = first_box_list_value(member(boxctl, "variables"));
  if (list == nullptr || !list->IsArray()) return std::nullopt;
  std::vector<BoxItem> boxes;
  for (const auto& element : list->GetArray()) {
    if (auto item = box_item(element)) boxes.push_back(std::move(*item));
  }
  return boxes;
}

}  // namespace trelis
