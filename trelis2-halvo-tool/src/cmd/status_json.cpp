// The JSON object of `status --json`, written with RapidJSON.
#include "document/json_assert.hpp"  // before RapidJSON's headers

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "cmd/status_report.hpp"
#include "text/utf8.hpp"

namespace trelis::tool {
namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// Texts from files and error chains are written as valid UTF-8 whatever bytes they hold.
void write_text(JsonWriter& writer, const std::string& text) {
  // utf8_lossy replaces bytes that are not UTF-8, and the text is passed with its length, narrowed
  // to RapidJSON's SizeType, rather than as a null-terminated string.
  std::string valid = utf8_lossy(text);
  writer.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
}

// An absent text is written as JSON null; a present one goes through write_text's UTF-8 repair.
void write_optional_text(JsonWriter& writer, const std::optional<std::string>& text) {
  if (text) {
    write_text(writer, *text);
  } else {
    writer.Null();
  }
}

// The member pointer picks which count to write. For example, counts {1, 2, 3} with
// &SceneCounts::shown_boxes writes 2. When counts is absent because the scene was not read, each
// of the three keys gets null.
void write_count(JsonWriter& writer, const std::optional<SceneCounts>& counts,
                 std::size_t SceneCounts::*count) {
  if (counts) {
    writer.Uint64((*counts).*count);
  } else {
    writer.Null();
  }
}

}  // namespace

// Writes a fixed order of keys. Exactly one of box_module_status and box_module_problem is
// non-null, depending on whether box_module holds a value. The journal keys are left out entirely,
// not written as null, when no journal was read. "state" is derived last from the whole report
// through scene_state.
std::string status_json(const StatusReport& report) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writer.Key("framework");
  write_text(writer, framework_state_name(report.framework));
  writer.Key("box_module_status");
  if (report.box_module) {
    writer.Int(*report.box_module);
  } else {
    writer.Null();
  }
  writer.Key("box_module_problem");
  if (report.box_module) {
    writer.Null();
  } else {
    write_text(writer, report.box_module.error());
  }
  writer.Key("hidden_boxes");
  write_count(writer, report.counts, &SceneCounts::hidden_boxes);
  writer.Key("shown_boxes");
  write_count(writer, report.counts, &SceneCounts::shown_boxes);
  writer.Key("protected_users");
  write_count(writer, report.counts, &SceneCounts::protected_users);
  writer.Key("edition");
  write_text(writer, edition_name(report.edition));
  writer.Key("plugin_manager");
  write_text(writer, report.plugin_manager);
  writer.Key("plugin_manager_present");
  writer.Bool(report.plugin_manager_present);
  writer.Key("plugin_manager_problem");
  write_optional_text(writer, report.plugin_manager_problem);
  writer.Key("policy_text");
  write_text(writer, policy_text_state_name(report.policy_text));
  writer.Key("scene_error");
  write_optional_text(writer, report.scene_error);
  if (report.journal) {
    const JournalStatus& journal = *report.journal;
    writer.Key("last_change_time");
    write_text(writer, journal.last_change_time);
    writer.Key("last_change_by");
    write_text(writer, journal.last_change_by);
    writer.Key("last_deployment");
    // Three-valued: "succeeded", "failed", or null when no journal entry ran a deployment.
    if (journal.last_deployment_succeeded) {
      write_text(writer, *journal.last_deployment_succeeded ? "succeeded" : "failed");
    } else {
      writer.Null();
    }
    writer.Key("last_deployment_failed_call");
    // An empty failed_call, meaning no failed call was recorded, is written as null rather than
    // "".
    write_optional_text(writer, journal.failed_call.empty()
                                    ? std::nullopt
                                    : std::optional<std::string>(journal.failed_call));
    writer.Key("policy_text_deployed");
    // The stored flag is inverted so the key reads positively: true means the policy text is the
    // one last deployed.
    writer.Bool(!journal.policy_text_not_deployed);
  }
  writer.Key("state");
  write_text(writer, scene_state_name(scene_state(report)));
  writer.EndObject();
  // The string is built from GetSize rather than stopping at a null, then given the trailing
  // newline that the command prints.
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

}  // namespace trelis::tool
