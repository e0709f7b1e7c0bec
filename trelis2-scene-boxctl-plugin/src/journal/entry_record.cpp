// Writing and reading a journal record with RapidJSON, through the entry's field list.
#include "journal/entry_record.hpp"

#include <charconv>
#include <new>
#include <utility>
#include <vector>

#include "document/json_assert.hpp"  // before RapidJSON's headers

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "document/json_reading.hpp"
#include "journal/entry_fields.hpp"
#include "text/quoting.hpp"

namespace trelis {
namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;
// A document whose allocations throw std::bad_alloc when memory runs out.
using Document = rapidjson::GenericDocument<rapidjson::UTF8<>,
                                            rapidjson::MemoryPoolAllocator<json_reading::Allocator>,
                                            json_reading::Allocator>;
using Value = Document::ValueType;

// What ends every record: `,"check":"` + 16 hexadecimal digits + `"}`.
constexpr std::string_view kCheckKey = ",\"check\":\"";
// The 10-byte key, the 16 digits and the closing quote and brace make every record end in 28
// bytes, which whole_record strips off to find the checked text.
constexpr std::size_t kCheckDigits = 16;
constexpr std::size_t kCheckLength = kCheckKey.size() + kCheckDigits + 2;
// record_sequence depends on visit_entry_fields writing "seq" first, so that every record starts
// with this prefix.
constexpr std::string_view kSequenceKey = "{\"seq\":";

// The check of a record's text before its check.
Result<std::string> check_of(std::string_view text) {
  auto digest = sha256_of(text);
  if (!digest) return std::unexpected(std::move(digest.error()));
  return digest->hex().substr(0, kCheckDigits);
}

// Writes the fields it is handed as JSON; the writer's own only when `internal`.
class FieldWriter {
 public:
  FieldWriter(JsonWriter& writer, bool internal) : w_(writer), internal_(internal) {}

  template <class T>
  void field(const char* key, const T& value, unsigned flags = kPublicField) {
    // Internal fields such as the scene's stamp go into records but are left out of entry_json's
    // output.
    if ((flags & kInternalField) != 0 && !internal_) return;
    w_.Key(key);
    write(value);
  }
  template <class Body>
  void object(const char* key, Body body) {
    w_.Key(key);
    w_.StartObject();
    body();
    w_.EndObject();
  }

 private:
  // The overload is chosen by the field's static type; SyncMode is written as its number, and the
  // kind and deployment as their table keys.
  void write(bool value) { w_.Bool(value); }
  void write(std::uint32_t value) { w_.Uint(value); }
  void write(SyncMode mode) { w_.Uint(mode); }
  void write(std::uint64_t value) { w_.Uint64(value); }
  void write(std::int64_t value) { w_.Int64(value); }
  void write(std::string_view text) {
    w_.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  }
  // A text that was not cut is written as a plain string. A cut one becomes an object holding the
  // kept text, the original byte count and its SHA-256, which FieldReader takes back apart.
  void write(const BoundedText& text) {
    if (!text.cut) return write(std::string_view(text.text));
    w_.StartObject();
    field("cut", std::string_view(text.text));
    field("bytes", text.cut->bytes);
    field("sha256", text.cut->sha256);
    w_.EndObject();
  }
  void write(const std::vector<BoundedText>& texts) {
    w_.StartArray();
    for (const BoundedText& text : texts) write(text);
    w_.EndArray();
  }
  void write(const Sha256Digest& digest) { write(std::string_view(digest.hex())); }
  void write(UtcTime time) { write(std::string_view(utc_time_text(time))); }
  void write(JournalOperationKind kind) { write(names_of(kOperationKinds, kind).key); }
  void write(Deployment deployment) { write(names_of(kDeployments, deployment).key); }
  void write(const FileStamp& stamp) {
    w_.StartObject();
    visit_stamp_fields(*this, stamp);
    w_.EndObject();
  }
  template <class T>
  void write(const std::optional<T>& value) {
    if (value) {
      write(*value);
    } else {
      w_.Null();
    }
  }

  JsonWriter& w_;
  bool internal_;
};

// The entry as JSON, without the check, the writer's own fields only when `internal`.
std::string json_of(const JournalEntry& entry, bool internal) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  FieldWriter fields(writer, internal);
  writer.StartObject();
  visit_entry_fields(fields, entry);
  writer.EndObject();
  // Escaping runs over the serialized text, so the check in record_of covers the escaped bytes
  // that are actually stored.
  return escape_json_characters({buffer.GetString(), buffer.GetSize()});
}

// The record of `entry`, its check and line break included.
Result<std::string> record_of(const JournalEntry& entry) {
  std::string record = json_of(entry, true);
  // The hashed text is thus the JSON up to, but not including, its final brace, which is exactly
  // what whole_record cuts a line back to.
  record.pop_back();  // the closing brace: the check goes in front of it
  auto check = check_of(record);
  if (!check) return std::unexpected(std::move(check.error()));
  record.append(kCheckKey).append(*check).append("\"}\n");
  return record;
}

// Reads the fields it is handed from a JSON object; the first problem is kept.
class FieldReader {
 public:
  explicit FieldReader(const Value& root) : object_(&root) {}

  template <class T>
  void field(const char* key, T& value, unsigned flags = kPublicField) {
    const Value* member = find(key);
    if (member == nullptr) {
      // A field without kAddedField must be present. An added field that is missing keeps the
      // default JournalEntry gave it, as the first-kind test shows for repeats and version.
      if ((flags & kAddedField) == 0) fail(key, "present");
      return;
    }
    read(*member, key, value);
  }
  template <class Body>
  void object(const char* key, Body body) {
    const Value* member = find(key);
    // Nested fields are looked up in `member` by swapping object_, which is restored after the
    // body runs; when the member is missing or not an object, the body is skipped.
    if (member == nullptr || !member->IsObject()) return fail(key, "an object");
    const Value* outer = std::exchange(object_, member);
    body();
    object_ = outer;
  }

  const std::optional<std::string>& problem() const { return problem_; }

 private:
  const Value* find(const char* key) const {
    auto found = object_->FindMember(key);
    return found == object_->MemberEnd() ? nullptr : &found->value;
  }
  void fail(const char* key, const char* expected) {
    // Only the first problem is kept, so the error names the earliest failing field in visiting
    // order.
    if (!problem_) problem_ = std::string("\"") + key + "\" is not " + expected;
  }
  static std::string_view view(const Value& string) {
    return {string.GetString(), string.GetStringLength()};
  }

  void read(const Value& v, const char* key, bool& value) {
    if (!v.IsBool()) return fail(key, "a boolean");
    value = v.GetBool();
  }
  void read(const Value& v, const char* key, std::uint32_t& value) {
    if (!v.IsUint()) return fail(key, "an unsigned 32-bit integer");
    value = v.GetUint();
  }
  void read(const Value& v, const char* key, SyncMode& value) {
    std::uint32_t number = 0;
    read(v, key, number);
    value = static_cast<SyncMode>(number);
  }
  void read(const Value& v, const char* key, std::uint64_t& value) {
    if (!v.IsUint64()) return fail(key, "an unsigned integer");
    value = v.GetUint64();
  }
  void read(const Value& v, const char* key, std::int64_t& value) {
    if (!v.IsInt64()) return fail(key, "an integer");
    value = v.GetInt64();
  }
  void read(const Value& v, const char* key, std::string& value) {
    if (!v.IsString()) return fail(key, "a string");
    value = view(v);
  }
  void read(const Value& v, const char* key, BoundedText& value) {
    // Records of the first kind may hold over-long texts as plain strings; BoundedText bounds them
    // on reading, as the test's 1000 'x' reading back as 255 shows.
    if (v.IsString()) {
      value = BoundedText(view(v));
      return;
    }
    if (!v.IsObject()) return fail(key, "a string or a cut text");
    std::string text;
    BoundedText::Cut cut;
    const Value* outer = std::exchange(object_, &v);
    // The cut object's fields are read by the same rules as the entry's, with their problems
    // reported under their own keys.
    field("cut", text);
    field("bytes", cut.bytes);
    field("sha256", cut.sha256);
    object_ = outer;
    value = BoundedText::recorded(std::move(text), cut);
  }
  void read(const Value& v, const char* key, std::vector<BoundedText>& value) {
    if (!v.IsArray()) return fail(key, "an array");
    // Existing elements are dropped, and each item is read into a new default element. A failing
    // item still leaves an element behind, but the problem makes parse_entry_record refuse the
    // record.
    value.clear();
    for (const Value& item : v.GetArray()) {
      read(item, key, value.emplace_back());
    }
  }
  void read(const Value& v, const char* key, Sha256Digest& value) {
    auto digest = v.IsString() ? Sha256Digest::from_hex(view(v)) : std::nullopt;
    if (!digest) return fail(key, "a SHA-256 in hexadecimal");
    value = *digest;
  }
  void read(const Value& v, const char* key, UtcTime& value) {
    auto time = v.IsString() ? parse_utc_time(view(v)) : std::nullopt;
    if (!time) return fail(key, "a time of the form 2026-12-14T03:07:01.123Z");
    value = *time;
  }
  template <class Row, std::size_t N, class Enum>
  void read_name(const Value& v, const char* key, const std::array<Row, N>& table, Enum& value) {
    // Names are looked up by key in the same table the writer used, so an unknown name fails
    // instead of mapping to some value.
    const Row* row = v.IsString() ? row_of_key(table, view(v)) : nullptr;
    if (row == nullptr) return fail(key, "a known name");
    value = row->value;
  }
  void read(const Value& v, const char* key, JournalOperationKind& value) {
    read_name(v, key, kOperationKinds, value);
  }
  void read(const Value& v, const char* key, Deployment& value) {
    read_name(v, key, kDeployments, value);
  }
  void read(const Value& v, const char* key, FileStamp& value) {
    if (!v.IsObject()) return fail(key, "an object");
    const Value* outer = std::exchange(object_, &v);
    visit_stamp_fields(*this, value);
    object_ = outer;
  }
  template <class T>
  void read(const Value& v, const char* key, std::optional<T>& value) {
    // Null clears the optional; anything else is read into a freshly emplaced value.
    if (v.IsNull()) {
      value.reset();
      return;
    }
    read(v, key, value.emplace());
  }

  const Value* object_;
  std::optional<std::string> problem_;
};

// A record of the first kind recorded the policy text's hashes under "policy": its policy text
// was compiled from the scene when it recorded one after the change.
void read_first_kind(const Value& root, JournalEntry& entry) {
  // A record that carries "compiled" has it read by the field list already; without policy data,
  // compiled keeps its default.
  if (root.HasMember("compiled")) return;
  auto policy = root.FindMember("policy");
  if (policy == root.MemberEnd() || !policy->value.IsObject()) return;
  auto after = policy->value.FindMember("after");
  // Example: the first-kind test record has a hex string under policy.after, so compiled becomes
  // true; a null there gives false.
  entry.compiled = after != policy->value.MemberEnd() && after->value.IsString();
}

}  // namespace

Result<std::string> entry_record(JournalEntry& entry) {
  auto record = record_of(entry);
  if (!record || record->size() <= kMaxRecordBytes) return record;
  // The most arguments that fit, found by halving: the record grows with every one kept.
  std::vector<BoundedText> arguments = std::move(entry.what.arguments);
  const std::uint64_t left_out = entry.what.arguments_left_out;
  // fits(k) leaves `entry` holding the first k arguments with the rest counted, and yields the
  // record only when it is within the bound.
  auto fits = [&](std::size_t kept) -> Result<std::optional<std::string>> {
    entry.what.arguments.assign(arguments.begin(),
                                arguments.begin() + static_cast<std::ptrdiff_t>(kept));
    entry.what.arguments_left_out = left_out + (arguments.size() - kept);
    auto tried = record_of(entry);
    if (!tried) return std::unexpected(std::move(tried.error()));
    if (tried->size() > kMaxRecordBytes) return std::nullopt;
    return std::move(*tried);
  };
  std::size_t low = 0;  // fits (every text is bounded)
  std::size_t high = arguments.size();
  // `low` is taken to fit and `high` to overflow, since the full list has just failed. Example
  // with 200 arguments of which 40 fit: the search tries 100, 50, 25, 37, 43, 40 and 41, and stops
  // at low 40, high 41.
  while (low + 1 < high) {
    const std::size_t middle = low + (high - low) / 2;
    auto tried = fits(middle);
    if (!tried) return std::unexpected(std::move(tried.error()));
    (*tried ? low : high) = middle;
  }
  // The last try may have overflowed, so fits(low) runs again to leave `entry` matching the record
  // that is returned.
  auto kept = fits(low);
  if (!kept) return std::unexpected(std::move(kept.error()));
  if (!*kept) return std::unexpected(Error::text("the entry's record exceeds its bound"));
  return std::move(**kept);
}

Result<bool> whole_record(std::string_view line) {
  // A line no longer than the 28-byte ending, or without the check key where it belongs, is
  // reported as not whole without any hashing.
  if (line.size() <= kCheckLength || !line.ends_with("\"}") ||
      line.substr(line.size() - kCheckLength, kCheckKey.size()) != kCheckKey) {
    return false;
  }
  const std::string_view text = line.substr(0, line.size() - kCheckLength);
  auto check = check_of(text);
  if (!check) return std::unexpected(std::move(check.error()));
  return line.substr(text.size() + kCheckKey.size(), kCheckDigits) == *check;
}

Result<JournalEntry> parse_entry_record(std::string_view line) {
  auto refuse = [](std::string why) {
    return std::unexpected(Error::text("not a journal entry: " + std::move(why)));
  };
  auto whole = whole_record(line);
  if (!whole) return std::unexpected(std::move(whole.error()));
  if (!*whole) return refuse("the record is not whole (cut short or damaged)");

  Document document;
  try {
    // The whole line is parsed, check included; "check" and the first kind's "policy" are not in
    // the field list, so the reader never looks at them.
    document.Parse<json_reading::kFlags>(line.data(), line.size());
  } catch (const std::bad_alloc&) {
    // An allocation failure comes back as an ENOMEM I/O error, kept apart from the plain refusals
    // below.
    return std::unexpected(Error::io(ENOMEM, "operator new", {}));
  }
  if (document.HasParseError() || !document.IsObject()) return refuse("it is not a JSON object");
  JournalEntry entry;
  FieldReader reader(document);
  visit_entry_fields(reader, entry);
  if (reader.problem()) return refuse(*reader.problem());
  // This runs after the field list so that it can replace the default of compiled, which is an
  // added field.
  read_first_kind(document, entry);
  return entry;
}

std::optional<std::uint64_t> record_sequence(std::string_view line) {
  if (!line.starts_with(kSequenceKey)) return std::nullopt;
  const char* first = line.data() + kSequenceKey.size();
  const char* last = line.data() + line.size();
  std::uint64_t sequence = 0;
  // from_chars into an unsigned type rejects a leading minus and out-of-range numbers, so
  // {"seq":-1, and any value above 2^64 - 1 give none.
  auto [end, error] = std::from_chars(first, last, sequence);
  // The number must be followed by the comma before the next field; end == last is tested first,
  // so *end stays within the line.
  if (error != std::errc() || end == first || end == last || *end != ',') return std::nullopt;
  return sequence;
}

std::string entry_json(const JournalEntry& entry) {
  return json_of(entry, false);
}

}  // namespace trelis
