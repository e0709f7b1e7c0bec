// Writing and reading a journal record with RapidJSON.
#include "journal/entry_record.hpp"

#include <array>
#include <new>
#include <utility>

#include "document/json_assert.hpp"  // before RapidJSON's headers

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "document/json_reading.hpp"
#include "text/utf8.hpp"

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
constexpr std::size_t kCheckDigits = 16;
constexpr std::size_t kCheckLength = kCheckKey.size() + kCheckDigits + 2;

constexpr std::array<std::pair<JournalOperationKind, const char*>, 5> kKinds = {{
    {JournalOperationKind::Export, "export"},
    {JournalOperationKind::Request, "request"},
    {JournalOperationKind::Command, "command"},
    {JournalOperationKind::ConfigSet, "config_set"},
    {JournalOperationKind::Rollback, "rollback"},
}};
constexpr std::array<std::pair<DeploymentDone, const char*>, 4> kDeployments = {{
    {DeploymentDone::None, "none"},
    {DeploymentDone::Incremental, "incremental"},
    {DeploymentDone::Full, "full"},
    {DeploymentDone::CompileOnly, "compile_only"},
}};

template <class Enum, std::size_t N>
const char* name_of(const std::array<std::pair<Enum, const char*>, N>& names, Enum value) {
  for (const auto& [each, name] : names) {
    if (each == value) return name;
  }
  return "";
}

// The check of a record's text before its check.
Result<std::string> check_of(std::string_view text) {
  auto digest = sha256_of(text);
  if (!digest) return std::unexpected(std::move(digest.error()));
  return digest->hex().substr(0, kCheckDigits);
}

// Writing.

void write_text(JsonWriter& writer, std::string_view text) {
  const std::string valid = utf8_lossy(text);
  writer.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
}

template <class T, class Write>
void write_optional(JsonWriter& writer, const std::optional<T>& value, Write write) {
  if (value) {
    write(*value);
  } else {
    writer.Null();
  }
}

void write_file(JsonWriter& writer, const JournalFile& file) {
  auto digest = [&](const Sha256Digest& d) { write_text(writer, d.hex()); };
  writer.StartObject();
  writer.Key("before");
  write_optional(writer, file.before, digest);
  writer.Key("after");
  write_optional(writer, file.after, digest);
  writer.Key("stamp");
  write_optional(writer, file.stamp, [&](const FileStamp& stamp) {
    writer.StartObject();
    writer.Key("dev");
    writer.Uint64(stamp.device);
    writer.Key("ino");
    writer.Uint64(stamp.inode);
    writer.Key("size");
    writer.Int64(stamp.size);
    writer.Key("mtime_ns");
    writer.Int64(stamp.modified_ns);
    writer.Key("ctime_ns");
    writer.Int64(stamp.changed_ns);
    writer.EndObject();
  });
  writer.EndObject();
}

void write_entry(JsonWriter& writer, const JournalEntry& entry) {
  auto u32 = [&](std::uint32_t value) { writer.Uint(value); };
  writer.StartObject();
  writer.Key("seq");
  writer.Uint64(entry.sequence);
  writer.Key("time");
  write_text(writer, utc_time_text(entry.time));

  writer.Key("who");
  writer.StartObject();
  writer.Key("uid");
  writer.Uint(entry.who.uid);
  writer.Key("euid");
  writer.Uint(entry.who.euid);
  writer.Key("login_uid");
  write_optional(writer, entry.who.login_uid, u32);
  writer.Key("session");
  write_optional(writer, entry.who.session, u32);
  writer.Key("pid");
  writer.Int64(entry.who.pid);
  writer.Key("exe");
  write_text(writer, entry.who.executable);
  writer.EndObject();

  writer.Key("what");
  writer.StartObject();
  writer.Key("kind");
  writer.String(name_of(kKinds, entry.what.kind));
  writer.Key("name");
  write_text(writer, entry.what.name);
  writer.Key("arguments");
  writer.StartArray();
  for (const std::string& argument : entry.what.arguments) write_text(writer, argument);
  writer.EndArray();
  writer.Key("rollback_of");
  write_optional(writer, entry.what.rollback_of, [&](std::uint64_t seq) { writer.Uint64(seq); });
  writer.EndObject();

  writer.Key("scene");
  write_file(writer, entry.scene);
  writer.Key("policy");
  write_file(writer, entry.policy);

  writer.Key("deployment");
  writer.StartObject();
  writer.Key("asked");
  write_optional(writer, entry.deployment.asked, u32);
  writer.Key("done");
  writer.String(name_of(kDeployments, entry.deployment.done));
  writer.EndObject();

  writer.Key("outcome");
  writer.StartObject();
  writer.Key("succeeded");
  writer.Bool(entry.outcome.succeeded);
  writer.Key("failed_call");
  write_text(writer, entry.outcome.failed_call);
  writer.Key("code");
  write_optional(writer, entry.outcome.code, [&](std::int64_t code) { writer.Int64(code); });
  writer.Key("error");
  write_text(writer, entry.outcome.error);
  writer.EndObject();

  writer.Key("lost_before");
  writer.Uint64(entry.lost_before);
  writer.EndObject();
}

// Reading: the members of the record, the first problem kept.

std::string_view view(const Value& string) {
  return {string.GetString(), string.GetStringLength()};
}

class Reading {
 public:
  const Value* member(const Value& object, const char* name) {
    if (!object.IsObject()) return fail(name, "an object");
    auto found = object.FindMember(name);
    if (found == object.MemberEnd()) return fail(name, "present");
    return &found->value;
  }
  const Value* object(const Value& parent, const char* name) {
    const Value* value = member(parent, name);
    return value && !value->IsObject() ? fail(name, "an object") : value;
  }
  const Value* array(const Value& parent, const char* name) {
    const Value* value = member(parent, name);
    return value && !value->IsArray() ? fail(name, "an array") : value;
  }
  std::uint64_t u64(const Value& parent, const char* name) {
    const Value* value = member(parent, name);
    if (value && !value->IsUint64()) fail(name, "an unsigned integer");
    return value && value->IsUint64() ? value->GetUint64() : 0;
  }
  std::int64_t i64(const Value& parent, const char* name) {
    const Value* value = member(parent, name);
    if (value && !value->IsInt64()) fail(name, "an integer");
    return value && value->IsInt64() ? value->GetInt64() : 0;
  }
  std::uint32_t u32(const Value& parent, const char* name) {
    const Value* value = member(parent, name);
    if (value && !value->IsUint()) fail(name, "an unsigned 32-bit integer");
    return value && value->IsUint() ? value->GetUint() : 0;
  }
  bool boolean(const Value& parent, const char* name) {
    const Value* value = member(parent, name);
    if (value && !value->IsBool()) fail(name, "a boolean");
    return value && value->IsBool() && value->GetBool();
  }
  std::string text(const Value& parent, const char* name) {
    const Value* value = member(parent, name);
    if (value && !value->IsString()) fail(name, "a string");
    return value && value->IsString() ? std::string(view(*value)) : std::string();
  }
  // A member that may be null.
  template <class Read>
  auto nullable(const Value& parent, const char* name, Read read)
      -> std::optional<decltype(read(parent, name))> {
    const Value* value = member(parent, name);
    if (value == nullptr || value->IsNull()) return std::nullopt;
    return read(parent, name);
  }
  std::optional<Sha256Digest> digest(const Value& parent, const char* name) {
    auto hex = nullable(parent, name, [&](const Value& p, const char* n) { return text(p, n); });
    if (!hex) return std::nullopt;
    auto digest = Sha256Digest::from_hex(*hex);
    if (!digest) fail(name, "a SHA-256 in hexadecimal");
    return digest;
  }
  template <class Enum, std::size_t N>
  Enum named(const Value& parent, const char* name,
             const std::array<std::pair<Enum, const char*>, N>& names) {
    const std::string given = text(parent, name);
    for (const auto& [each, each_name] : names) {
      if (given == each_name) return each;
    }
    fail(name, "a known name");
    return names[0].first;
  }

  // Keeps the first problem: member `name` is not what was `expected`.
  const Value* fail(const char* name, const char* expected) {
    if (!problem_) problem_ = std::string("\"") + name + "\" is not " + expected;
    return nullptr;
  }
  const std::optional<std::string>& problem() const { return problem_; }

 private:
  std::optional<std::string> problem_;
};

JournalFile read_file_of(Reading& reading, const Value& object) {
  JournalFile file;
  file.before = reading.digest(object, "before");
  file.after = reading.digest(object, "after");
  file.stamp = reading.nullable(object, "stamp", [&](const Value& p, const char* n) {
    FileStamp stamp;
    if (const Value* s = reading.object(p, n)) {
      stamp.device = reading.u64(*s, "dev");
      stamp.inode = reading.u64(*s, "ino");
      stamp.size = reading.i64(*s, "size");
      stamp.modified_ns = reading.i64(*s, "mtime_ns");
      stamp.changed_ns = reading.i64(*s, "ctime_ns");
    }
    return stamp;
  });
  return file;
}

JournalEntry read_entry(Reading& reading, const Value& root) {
  JournalEntry entry;
  auto u32 = [&](const Value& p, const char* n) { return reading.u32(p, n); };
  entry.sequence = reading.u64(root, "seq");
  if (auto time = parse_utc_time(reading.text(root, "time"))) {
    entry.time = *time;
  } else {
    reading.fail("time", "a time of the form 2026-12-14T03:07:01.123Z");
  }
  if (const Value* who = reading.object(root, "who")) {
    entry.who.uid = reading.u32(*who, "uid");
    entry.who.euid = reading.u32(*who, "euid");
    entry.who.login_uid = reading.nullable(*who, "login_uid", u32);
    entry.who.session = reading.nullable(*who, "session", u32);
    entry.who.pid = reading.i64(*who, "pid");
    entry.who.executable = reading.text(*who, "exe");
  }
  if (const Value* what = reading.object(root, "what")) {
    entry.what.kind = reading.named(*what, "kind", kKinds);
    entry.what.name = reading.text(*what, "name");
    if (const Value* arguments = reading.array(*what, "arguments")) {
      for (const Value& argument : arguments->GetArray()) {
        if (!argument.IsString()) {
          reading.fail("arguments", "an array of strings");
          break;
        }
        entry.what.arguments.emplace_back(view(argument));
      }
    }
    entry.what.rollback_of = reading.nullable(
        *what, "rollback_of", [&](const Value& p, const char* n) { return reading.u64(p, n); });
  }
  if (const Value* scene = reading.object(root, "scene"))
    entry.scene = read_file_of(reading, *scene);
  if (const Value* policy = reading.object(root, "policy"))
    entry.policy = read_file_of(reading, *policy);
  if (const Value* deployment = reading.object(root, "deployment")) {
    entry.deployment.asked = reading.nullable(*deployment, "asked", u32);
    entry.deployment.done = reading.named(*deployment, "done", kDeployments);
  }
  if (const Value* outcome = reading.object(root, "outcome")) {
    entry.outcome.succeeded = reading.boolean(*outcome, "succeeded");
    entry.outcome.failed_call = reading.text(*outcome, "failed_call");
    entry.outcome.code = reading.nullable(
        *outcome, "code", [&](const Value& p, const char* n) { return reading.i64(p, n); });
    entry.outcome.error = reading.text(*outcome, "error");
  }
  entry.lost_before = reading.u64(root, "lost_before");
  return entry;
}

}  // namespace

Result<std::string> entry_record(const JournalEntry& entry) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  write_entry(writer, entry);
  std::string record(buffer.GetString(), buffer.GetSize());
  record.pop_back();  // the closing brace: the check goes in front of it
  auto check = check_of(record);
  if (!check) return std::unexpected(std::move(check.error()));
  record.append(kCheckKey).append(*check).append("\"}\n");
  return record;
}

Result<bool> whole_record(std::string_view line) {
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
    document.Parse<json_reading::kFlags>(line.data(), line.size());
  } catch (const std::bad_alloc&) {
    return std::unexpected(Error::io(ENOMEM, "operator new", {}));
  }
  if (document.HasParseError() || !document.IsObject()) return refuse("it is not a JSON object");
  Reading reading;
  JournalEntry entry = read_entry(reading, document);
  if (reading.problem()) return refuse(*reading.problem());
  return entry;
}

}  // namespace trelis
