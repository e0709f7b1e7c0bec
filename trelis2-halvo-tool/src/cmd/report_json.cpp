// The report as one JSON object, written with RapidJSON: every member of the manual page's JSON
// OUTPUT, in its order, null (or empty) where the command has nothing to say; status's members
// only for status.
#include "document/document.hpp"  // before RapidJSON's headers

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "cmd/report.hpp"
#include "text/text.hpp"

namespace trelis::tool {
namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// The one escaping: a text from files, documents, command lines and error chains is written with
// its control characters escaped as the text output escapes them, and as valid UTF-8 whatever
// bytes it holds.
void write_text(JsonWriter& writer, std::string_view text) {
  // Escapes first, then repairs the UTF-8, so every byte the escaping leaves as it is still ends
  // up as valid UTF-8 in the JSON string.
  const std::string valid = utf8_lossy(escape_control_characters(text));
  writer.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
}

// A text of several lines (a diff, already escaped line by line): its line breaks stay.
void write_lines(JsonWriter& writer, std::string_view text) {
  // No escaping here, so the diff's line breaks stay as line breaks; only the UTF-8 is repaired.
  const std::string valid = utf8_lossy(text);
  writer.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
}

// An object that is JSON already (a journal entry).
void write_raw(JsonWriter& writer, const std::string& json) {
  // RawValue copies the text as it is, so the entry's JSON must already be one complete object.
  writer.RawValue(json.data(), json.size(), rapidjson::kObjectType);
}

// The key is always written; an absent value becomes null, so every such member appears in each
// object.
template <class T, class Write>
void member(JsonWriter& writer, const char* key, const std::optional<T>& value,
            const Write& write) {
  writer.Key(key);
  if (value) {
    write(*value);
  } else {
    writer.Null();
  }
}

// An unset flag is written as null, not false.
void write_flag(JsonWriter& writer, const std::optional<bool>& value) {
  if (value) {
    writer.Bool(*value);
  } else {
    writer.Null();
  }
}

// CompileOnly is named "next_start"; None, and any value outside the cases, becomes "none".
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

void write_findings(JsonWriter& writer, const std::vector<Finding>& findings) {
  writer.StartArray();
  for (const Finding& finding : findings) {
    writer.StartObject();
    writer.Key("file");
    write_text(writer, finding.file);
    // With no place, both "line" and "column" are null.
    member(writer, "line", finding.place,
           [&](const TextPlace& place) { writer.Uint64(place.line); });
    member(writer, "column", finding.place,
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
  // The version is null when the file has none; each flag is true, false or null.
  member(writer, "version", config.version, [&](std::uint32_t version) { writer.Uint(version); });
  writer.Key("initialized");
  write_flag(writer, config.initialized);
  writer.Key("sync_trelis_utils");
  write_flag(writer, config.sync_trelis_utils);
  writer.Key("box_enabled");
  write_flag(writer, config.box_enabled);
  writer.EndObject();
}

void write_changes(JsonWriter& writer, const std::vector<ConfigChange>& changes) {
  writer.StartArray();
  for (const ConfigChange& change : changes) {
    writer.StartObject();
    writer.Key("key");
    write_text(writer, change.key);
    writer.Key("before");
    write_flag(writer, change.before);
    writer.Key("after");
    write_flag(writer, change.after);
    writer.EndObject();
  }
  writer.EndArray();
}

// The pointer to member picks which count to write, as &SceneCounts::hidden_boxes; all three
// counts are null when the counts are absent.
void write_count(JsonWriter& writer, const char* key, const std::optional<SceneCounts>& counts,
                 std::size_t SceneCounts::*count) {
  member(writer, key, counts, [&](const SceneCounts& held) { writer.Uint64(held.*count); });
}

void write_optional_text(JsonWriter& writer, const char* key,
                         const std::optional<std::string>& text) {
  member(writer, key, text, [&](const std::string& held) { write_text(writer, held); });
}

// The members of status's report.
void write_status(JsonWriter& writer, const StatusReport& status) {
  writer.Key("framework");
  write_text(writer, framework_state_name(status.framework));
  writer.Key("box_module_status");
  // Exactly one of "box_module_status" and "box_module_problem" is non-null: the status when
  // box_module holds a value, else its error text.
  if (status.box_module) {
    writer.Int(*status.box_module);
  } else {
    writer.Null();
  }
  writer.Key("box_module_problem");
  if (status.box_module) {
    writer.Null();
  } else {
    write_text(writer, status.box_module.error());
  }
  write_count(writer, "hidden_boxes", status.counts, &SceneCounts::hidden_boxes);
  write_count(writer, "shown_boxes", status.counts, &SceneCounts::shown_boxes);
  write_count(writer, "protected_users", status.counts, &SceneCounts::protected_users);
  writer.Key("edition");
  write_text(writer, edition_name(status.edition));
  writer.Key("plugin_manager");
  write_text(writer, status.plugin_manager);
  writer.Key("plugin_manager_present");
  writer.Bool(status.plugin_manager_present);
  write_optional_text(writer, "plugin_manager_problem", status.plugin_manager_problem);
  writer.Key("policy_text");
  write_text(writer, policy_text_state_name(status.policy_text));
  write_optional_text(writer, "scene_error", status.scene_error);
  // Without a journal, its members are left out entirely rather than written as null.
  if (status.journal) {
    const JournalStatus& journal = *status.journal;
    writer.Key("last_change_time");
    write_text(writer, journal.last_change_time);
    writer.Key("last_change_by");
    write_text(writer, journal.last_change_by);
    member(writer, "last_deployment", journal.last_deployment_succeeded,
           [&](bool succeeded) { write_text(writer, succeeded ? "succeeded" : "failed"); });
    // An empty failed call is written as null.
    write_optional_text(writer, "last_deployment_failed_call",
                        journal.failed_call.empty()
                            ? std::nullopt
                            : std::optional<std::string>(journal.failed_call));
    writer.Key("policy_text_deployed");
    // The stored flag is negative, so it is inverted to give "policy_text_deployed".
    writer.Bool(!journal.policy_text_not_deployed);
  }
  writer.Key("state");
  // The overall state is derived from the whole status, not stored in it.
  write_text(writer, scene_state_name(scene_state(status)));
}

}  // namespace

// Members come in a fixed order; "warnings" and "notes" are always arrays, possibly empty, and
// "value" is always present, while status's members appear only for status.
std::string report_json(std::string_view command, const Report& report) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writer.Key("command");
  write_text(writer, command);
  writer.Key("exit_status");
  writer.Int(report.exit_status);
  member(writer, "error", report.error,
         [&](const Error& error) { write_text(writer, error.joined()); });
  member(writer, "dry_run", report.dry_run, [&](bool dry_run) { writer.Bool(dry_run); });
  member(writer, "files", report.files,
         [&](const std::vector<FileOutcome>& files) { write_files(writer, files); });
  member(writer, "deployment", report.deployment,
         [&](Deployment deployment) { writer.String(deployment_name(deployment)); });
  member(writer, "diff", report.diff, [&](const std::string& diff) { write_lines(writer, diff); });
  writer.Key("warnings");
  writer.StartArray();
  for (const std::string& warning : report.warnings) write_text(writer, warning);
  writer.EndArray();
  member(writer, "findings", report.findings,
         [&](const std::vector<Finding>& findings) { write_findings(writer, findings); });
  member(writer, "config", report.config,
         [&](const Config& config) { write_config(writer, config); });
  writer.Key("value");
  write_flag(writer, report.value);
  member(writer, "changes", report.changes,
         [&](const std::vector<ConfigChange>& changes) { write_changes(writer, changes); });
  writer.Key("notes");
  writer.StartArray();
  // Only each note's text is written: the verbose_only and standard-error marks do not filter the
  // JSON, so every note appears.
  for (const Note& note : report.notes) write_text(writer, note.text);
  writer.EndArray();
  member(writer, "entries", report.entries, [&](const std::vector<ShownEntry>& entries) {
    writer.StartArray();
    for (const ShownEntry& entry : entries) write_raw(writer, entry.json);
    writer.EndArray();
  });
  member(writer, "entry", report.entry,
         [&](const ShownEntry& entry) { write_raw(writer, entry.json); });
  if (report.status) write_status(writer, *report.status);
  writer.EndObject();
  // GetSize bytes are copied, then one line break ends the object's line.
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

}  // namespace trelis::tool
