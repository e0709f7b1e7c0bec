// The scene document as a RapidJSON Document, and the box-list query over it.
#include "policy/policy_value.hpp"

#include <array>
#include <utility>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "io/file_io.hpp"
#include "policy/json_format.hpp"

namespace trelis {

struct PolicyValue::Impl {
  rapidjson::Document document;
};

PolicyValue::PolicyValue(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PolicyValue::PolicyValue(PolicyValue&&) noexcept = default;
PolicyValue& PolicyValue::operator=(PolicyValue&&) noexcept = default;
PolicyValue::~PolicyValue() = default;

namespace {

// Passes the SAX events on to the document, refusing to open more than kMaxJsonDepth arrays and
// objects.
class DepthLimitedHandler {
 public:
  DepthLimitedHandler(rapidjson::Document& document, rapidjson::MemoryStream& stream)
      : document_(document), stream_(stream) {}

  bool depth_exceeded() const { return depth_exceeded_; }
  std::size_t stop_pos() const { return stop_pos_; }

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
    return document_.String(s, length, copy);
  }
  bool StartObject() { return open() && document_.StartObject(); }
  bool Key(const char* s, rapidjson::SizeType length, bool copy) {
    return document_.Key(s, length, copy);
  }
  bool EndObject(rapidjson::SizeType members) {
    --depth_;
    return document_.EndObject(members);
  }
  bool StartArray() { return open() && document_.StartArray(); }
  bool EndArray(rapidjson::SizeType elements) {
    --depth_;
    return document_.EndArray(elements);
  }

 private:
  // The iterative parser reports a bracket before it takes it from the stream.
  bool open() {
    if (depth_ >= kMaxJsonDepth) {
      depth_exceeded_ = true;
      stop_pos_ = stream_.Tell() + 1;
      return false;
    }
    ++depth_;
    return true;
  }

  rapidjson::Document& document_;
  rapidjson::MemoryStream& stream_;
  std::size_t depth_ = 0;
  bool depth_exceeded_ = false;
  std::size_t stop_pos_ = 0;
};

std::string_view view(const rapidjson::Value& string) {
  return {string.GetString(), string.GetStringLength()};
}

// The value of member `name` of an object, the last one if the name repeats (as when later
// entries replace earlier ones); null if `value` is null, not an object or has no such member.
const rapidjson::Value* member(const rapidjson::Value* value, std::string_view name) {
  if (value == nullptr || !value->IsObject()) return nullptr;
  const rapidjson::Value* found = nullptr;
  for (const auto& m : value->GetObject()) {
    if (view(m.name) == name) found = &m.value;
  }
  return found;
}

// @.name == "box_list": a missing member or a non-string compares unequal.
bool is_box_list_variable(const rapidjson::Value& candidate) {
  const rapidjson::Value* name = member(&candidate, "name");
  return name != nullptr && name->IsString() && view(*name) == "box_list";
}

// [?@.name == "box_list"].value.value over the elements of an array or the member values of an
// object; the first node selected, or null.
const rapidjson::Value* first_box_list_value(const rapidjson::Value* variables) {
  auto select = [](const rapidjson::Value& candidate) -> const rapidjson::Value* {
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
std::optional<BoxItem> box_item(const rapidjson::Value& value) {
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
  rapidjson::MemoryStream stream(json.data(), json.size());
  DepthLimitedHandler handler(impl->document, stream);
  rapidjson::ParseResult result;
  auto generate = [&](rapidjson::Document&) {
    rapidjson::Reader reader;
    constexpr unsigned kFlags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;
    result = reader.Parse<kFlags>(stream, handler);
    return !result.IsError();
  };
  impl->document.Populate(generate);

  if (handler.depth_exceeded()) {
    return std::unexpected(
        Error::json("recursion limit exceeded" + position_suffix(json, handler.stop_pos())));
  }
  if (result.IsError()) {
    return std::unexpected(Error::json(rapidjson::GetParseError_En(result.Code()) +
                                       position_suffix(json, result.Offset() + 1)));
  }
  // The stream reads a NUL byte as its end; one is never valid JSON.
  if (stream.Tell() != json.size()) {
    return std::unexpected(
        Error::json(rapidjson::GetParseError_En(rapidjson::kParseErrorDocumentRootNotSingular) +
                    position_suffix(json, stream.Tell() + 1)));
  }
  return PolicyValue(std::move(impl));
}

Result<PolicyValue> load_policy_value(const std::string& path) {
  auto bytes = read_file(path);
  if (!bytes) {
    return std::unexpected(
        std::move(bytes.error()).context("failed to read plugin policy json from file " + path));
  }
  return with_context(parse_policy_value(*bytes),
                      "when deserializing loaded json bytes to policy value");
}

std::optional<std::vector<BoxItem>> select_box_list(const PolicyValue& document) {
  const rapidjson::Value& root = document.impl_->document;
  const rapidjson::Value* boxctl = member(member(&root, "modules"), "boxctl");
  const rapidjson::Value* list = first_box_list_value(member(boxctl, "variables"));
  if (list == nullptr || !list->IsArray()) return std::nullopt;
  std::vector<BoxItem> boxes;
  for (const auto& element : list->GetArray()) {
    if (auto item = box_item(element)) boxes.push_back(std::move(*item));
  }
  return boxes;
}

}  // namespace trelis
