// The JSON object of --json, written with RapidJSON.
#include "document/json_assert.hpp"  // before RapidJSON's headers

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "cmd/command_json.hpp"
#include "text/quoting.hpp"
#include "text/utf8.hpp"

namespace trelis::tool {
namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// Texts from files, documents and error chains: escaped as the text output escapes them, and
// valid UTF-8 whatever bytes they hold.
void write_text(JsonWriter& writer, std::string_view text) {
  std::string valid = utf8_lossy(escape_control_characters(text));
  writer.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
}

// The caller has already written the key, so a member with no value still appears in the object,
// as null. This is how the schema keeps every key in every report.
template <class T, class Write>
void write_optional(JsonWriter& writer, const std::optional<T>& value, const Write& write) {
  if (value) {
    write(*value);
  } else {
    writer.Null();
  }
}

// A flag that the config file leaves unset is written as null, not as false.
void write_flag(JsonWriter& writer, const char* key, const std::optional<bool>& value) {
  writer.Key(key);
  write_optional(writer, value, [&](bool flag) { writer.Bool(flag); });
}

// CompileOnly is named "next_start". None, and any value that no case names, falls through the
// switch to "none".
const char* deployment_name(Deployment deployment) {
  switch (deployment) {
    case Deployment::Full:
      return "full";
    case Deployment::Incremental:
      return "incremental";
    case Deployment::CompileOnly:
      return "next_start";
    case Deployment::None:
      break;
  }
  return "none";
}

void write_files(JsonWriter& writer, const std::vector<FileOutcome>& files) {
  writer.StartArray();
  for (const FileOutcome& file : files) {
    writer.StartObject();
    writer.Key("path");
    write_text(writer, file.path);
    writer.Key("changed");
    writer.Bool(file.changed);
    writer.EndObject();
  }
  writer.EndArray();
}

void write_findings(JsonWriter& writer, const std::vector<CheckReport::Finding>& findings) {
  writer.StartArray();
  for (const CheckReport::Finding& finding : findings) {
    writer.StartObject();
    writer.Key("file");
    write_text(writer, finding.file);
    writer.Key("line");
    write_optional(writer, finding.place,
                   [&](const TextPlace& place) { writer.Uint64(place.line); });
    writer.Key("column");
    write_optional(writer, finding.place,
                   [&](const TextPlace& place) { writer.Uint64(place.column); });
    writer.Key("severity");
    writer.String(finding.error ? "error" : "warning");
    writer.Key("message");
    write_text(writer, finding.message);
    writer.EndObject();
  }
  writer.EndArray();
}

void write_config(JsonWriter& writer, const Config& config) {
  writer.StartObject();
  writer.Key("version");
  write_optional(writer, config.version, [&](std::uint32_t version) { writer.Uint(version); });
  write_flag(writer, "initialized", config.initialized);
  write_flag(writer, "sync_trelis_utils", config.sync_trelis_utils);
  write_flag(writer, "box_enabled", config.box_enabled);
  writer.EndObject();
}

}  // namespace

// Keys are written in this fixed order whatever the command. Warnings is the only member that is
// never null: with none, it is [].
std::string command_json(const CommandReport& report) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writer.Key("command");
  write_text(writer, report.command);
  writer.Key("exit_status");
  writer.Int(report.exit_status);
  writer.Key("error");
  write_optional(writer, report.error,
                 [&](const std::string& error) { write_text(writer, error); });
  writer.Key("dry_run");
  write_optional(writer, report.dry_run, [&](bool dry_run) { writer.Bool(dry_run); });
  writer.Key("files");
  write_optional(writer, report.files,
                 [&](const std::vector<FileOutcome>& files) { write_files(writer, files); });
  writer.Key("deployment");
  write_optional(writer, report.deployment,
                 [&](Deployment deployment) { writer.String(deployment_name(deployment)); });
  writer.Key("diff");
  // The diff skips control-character escaping, so each '\n' in it reaches RapidJSON as a real
  // newline and is written as the JSON escape \n, as in "--- a\n+++ a\n".
  write_optional(writer, report.diff, [&](const std::string& diff) {
    // Already escaped line by line; its line breaks stay line breaks.
    std::string valid = utf8_lossy(diff);
    writer.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
  });
  writer.Key("warnings");
  writer.StartArray();
  for (const std::string& warning : report.warnings) write_text(writer, warning);
  writer.EndArray();
  writer.Key("findings");
  write_optional(writer, report.findings, [&](const std::vector<CheckReport::Finding>& findings) {
    write_findings(writer, findings);
  });
  writer.Key("config");
  write_optional(writer, report.config,
                 [&](const Config& config) { write_config(writer, config); });
  writer.EndObject();
  // GetSize counts bytes, so the string is taken whole. The appended newline makes the output one
  // line.
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

}  // namespace trelis::tool
