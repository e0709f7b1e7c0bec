// Written with RapidJSON; the entries are JSON already (entry_json) and go in as they are.
#include "document/json_assert.hpp"  // before RapidJSON's headers

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "cmd/history_json.hpp"
#include "text/utf8.hpp"

namespace trelis::tool {
namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// RawValue copies the record's bytes into the output unparsed, as an object value, so each record
// must already be a single JSON object.
void write_record(JsonWriter& writer, const std::string& record) {
  writer.RawValue(record.data(), record.size(), rapidjson::kObjectType);
}

}  // namespace

// An empty list of records gives "[]".
std::string history_json(const std::vector<std::string>& records) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartArray();
  for (const std::string& record : records) write_record(writer, record);
  writer.EndArray();
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string history_show_json(const std::string& record, const std::optional<std::string>& diff) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writer.Key("entry");
  write_record(writer, record);
  writer.Key("diff");
  if (diff) {
    // The diff may hold bytes that are not UTF-8, and utf8_lossy makes it valid UTF-8 before it
    // becomes a JSON string.
    const std::string valid = utf8_lossy(*diff);
    writer.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
  } else {
    // A missing diff is written as null, distinct from an empty diff string.
    writer.Null();
  }
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace trelis::tool
