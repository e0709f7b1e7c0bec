/*
 * Checks the three things a status report turns into: the aligned table from status_table, the
 * JSON object that the general report_json writes with the members common to every command before
 * status's own, and the single SceneState with its name and exit status. Three builders give a
 * report whose scene was read and all is well, the same one whose plug-in manager lacks its merge
 * function, and one whose scene could not be read. Table-driven tests pair each report with its
 * exact expected text. The state test starts from the well report and changes only the scene,
 * framework, plug-in manager and policy-text fields, to show which state wins.
 */
#include "cmd/status_report.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd/report.hpp"

namespace trelis::tool {
namespace {

// The members every report has, as status's has them, before its own.
constexpr const char* kCommonMembers =
    R"({"command":"status","exit_status":0,"error":null,"dry_run":null,"files":null,)"
    R"("deployment":null,"diff":null,"warnings":[],"findings":null,"config":null,"value":null,)"
    R"("changes":null,"notes":[],"entries":null,"entry":null,)";

// The report of status as one JSON object.
std::string status_json(const StatusReport& status) {
  // Only status is set, so every common member keeps its default and matches kCommonMembers; the
  // status members then follow in the order the JSON writer puts them.
  Report report;
  report.status = status;
  return report_json("status", report);
}

// The baseline where every check passes, so its state is "ok" with exit status 0. The counts {1,
// 2, 3} fill hidden_boxes, shown_boxes and protected_users in declaration order, which the table
// shows as "1 hidden, 2 shown" and "3".
StatusReport read_scene_report() {
  StatusReport report;
  report.framework = FrameworkState::Active;
  report.box_module = 2;
  report.counts = SceneCounts{1, 2, 3};
  report.edition = SystemEdition::Desktop;
  report.plugin_manager = "/usr/lib/aarch64-linux-gnu/libtrelis_scene_pluginmgr.so.0";
  report.plugin_manager_present = true;
  report.policy_text = PolicyTextState::Current;
  return report;
}

// Differs from the baseline only in the plug-in manager, so the state becomes
// plugin_manager_missing, and the table shows the problem in parentheses in place of "(present)".
StatusReport without_merge_function_report() {
  StatusReport report = read_scene_report();
  report.plugin_manager_present = false;
  report.plugin_manager_problem = "lacks trelis2_scene_plugin_merge_policy";
  return report;
}

// counts stays absent and box_module holds an error, so the table says "unknown" for both and the
// JSON writes null counts with box_module_problem set. Because scene_error is set, the state is
// scene_unreadable. No journal is set, so no journal members appear.
StatusReport unreadable_scene_report() {
  StatusReport report;
  report.framework = FrameworkState::Unknown;
  report.box_module = std::unexpected("the scene document could not be read");
  report.edition = SystemEdition::Server;
  report.plugin_manager = "/usr/lib64/libtrelis_scene_pluginmgr.so.0";
  report.plugin_manager_problem = "missing";
  report.policy_text = PolicyTextState::Missing;
  report.scene_error = "failed to read: Permission denied (os error 13)";
  return report;
}

// Both renderings of a report whose scene was read and of one whose scene was not: every value
// in its place, aligned, nothing where there is nothing to say.
TEST(StatusReport, RendersAsTableAndAsJson) {
  struct Row {
    const char* name;
    StatusReport report;
    std::string table;
    std::string json;
  };
  const std::vector<Row> rows = {
      {"scene read", read_scene_report(),
       "framework        active\n"
       "box module       2 (on, with authorisation)\n"
       "boxes            1 hidden, 2 shown\n"
       "protected users  3\n"
       "edition          desktop\n"
       "plug-in manager  /usr/lib/aarch64-linux-gnu/libtrelis_scene_pluginmgr.so.0 (present)\n"
       "policy text      current\n",
       std::string(kCommonMembers) +
           R"("framework":"active","box_module_status":2,"box_module_problem":null,)"
           R"("hidden_boxes":1,"shown_boxes":2,"protected_users":3,"edition":"desktop",)"
           R"("plugin_manager":"/usr/lib/aarch64-linux-gnu/libtrelis_scene_pluginmgr.so.0",)"
           R"("plugin_manager_present":true,"plugin_manager_problem":null,"policy_text":"current",)"
           R"("scene_error":null,"state":"ok"})"
           "\n"},
      {"plug-in manager without its merge function", without_merge_function_report(),
       "framework        active\n"
       "box module       2 (on, with authorisation)\n"
       "boxes            1 hidden, 2 shown\n"
       "protected users  3\n"
       "edition          desktop\n"
       "plug-in manager  /usr/lib/aarch64-linux-gnu/libtrelis_scene_pluginmgr.so.0 "
       "(lacks trelis2_scene_plugin_merge_policy)\n"
       "policy text      current\n",
       std::string(kCommonMembers) +
           R"("framework":"active","box_module_status":2,"box_module_problem":null,)"
           R"("hidden_boxes":1,"shown_boxes":2,"protected_users":3,"edition":"desktop",)"
           R"("plugin_manager":"/usr/lib/aarch64-linux-gnu/libtrelis_scene_pluginmgr.so.0",)"
           R"("plugin_manager_present":false,)"
           R"("plugin_manager_problem":"lacks trelis2_scene_plugin_merge_policy",)"
           R"("policy_text":"current","scene_error":null,"state":"plugin_manager_missing"})"
           "\n"},
      {"scene not read", unreadable_scene_report(),
       "framework        unknown\n"
       "box module       unknown: the scene document could not be read\n"
       "boxes            unknown\n"
       "protected users  unknown\n"
       "edition          server\n"
       "plug-in manager  /usr/lib64/libtrelis_scene_pluginmgr.so.0 (missing)\n"
       "policy text      missing (run trelis2-halvo-tool sync all)\n",
       std::string(kCommonMembers) +
           R"("framework":"unknown","box_module_status":null,)"
           R"("box_module_problem":"the scene document could not be read",)"
           R"("hidden_boxes":null,"shown_boxes":null,"protected_users":null,"edition":"server",)"
           R"("plugin_manager":"/usr/lib64/libtrelis_scene_pluginmgr.so.0",)"
           R"("plugin_manager_present":false,"plugin_manager_problem":"missing",)"
           R"("policy_text":"missing",)"
           R"j("scene_error":"failed to read: Permission denied (os error 13)",)j"
           R"("state":"scene_unreadable"})"
           "\n"},
  };
  // SCOPED_TRACE tags any failure inside the loop with the row's name, so a mismatch says which
  // report caused it.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(status_table(row.report), row.table);
    EXPECT_EQ(status_json(row.report), row.json);
  }
}

// A text that is not UTF-8 (a file name from the error chain) still gives valid JSON, quotes are
// escaped, and control characters as the text escapes them.
TEST(StatusReport, JsonTextsAreValidUtf8AndEscaped) {
  StatusReport report = unreadable_scene_report();
  // Holds a byte that is not UTF-8, quotes and a newline. The expected JSON has U+FFFD (EF BF BD)
  // for the byte and \" for the quotes. For the newline it has \\n: the text escaping first turns
  // it into a backslash and an n, and the JSON then escapes that backslash.
  report.scene_error = "bad \xff name \"q\"\n";
  std::string json = status_json(report);
  // Only the scene_error member is searched for, so the rest of the object is not pinned by this
  // test.
  EXPECT_NE(json.find(R"("scene_error":"bad )"
                      "\xef\xbf\xbd"
                      R"( name \"q\"\\n",)"),
            std::string::npos)
      << json;
}

// The one state of a report, each alone and several at once (the most serious wins), with its
// name and exit status.
TEST(StatusReport, AnswersWithTheMostSeriousState) {
  using F = FrameworkState;
  using P = PolicyTextState;
  struct Row {
    const char* name;
    bool scene_read;
    FrameworkState framework;
    bool plugin_manager_present;
    PolicyTextState policy_text;
    std::string state;
    int exit_status;
  };
  // Precedence is shown by rows with several faults at once. Inactive, manager missing and stale
  // gives framework_inactive (3). Missing or stale text with an unknown framework gives the text's
  // state (5 or 6), so Unknown ranks below the policy-text states even though its exit status is
  // 7.
  const std::vector<Row> rows = {
      {"all well", true, F::Active, true, P::Current, "ok", 0},
      {"scene unreadable", false, F::Active, true, P::Unknown, "scene_unreadable", 1},
      {"scene unreadable, all else wrong", false, F::Inactive, false, P::Missing,
       "scene_unreadable", 1},
      {"framework inactive", true, F::Inactive, true, P::Current, "framework_inactive", 3},
      {"plug-in manager missing", true, F::Active, false, P::Current, "plugin_manager_missing", 4},
      {"policy text missing", true, F::Active, true, P::Missing, "policy_text_missing", 5},
      {"policy text stale", true, F::Active, true, P::Stale, "policy_text_stale", 6},
      {"framework unknown", true, F::Unknown, true, P::Current, "unknown", 7},
      {"policy text unknown", true, F::Active, true, P::Unknown, "unknown", 7},
      {"inactive, manager missing, stale", true, F::Inactive, false, P::Stale, "framework_inactive",
       3},
      {"manager missing, text missing", true, F::Active, false, P::Missing,
       "plugin_manager_missing", 4},
      {"text missing, framework unknown", true, F::Unknown, true, P::Missing, "policy_text_missing",
       5},
      {"text stale, framework unknown", true, F::Unknown, true, P::Stale, "policy_text_stale", 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Starting from the baseline keeps box_module and counts read, so only the four overridden
    // fields decide the state.
    StatusReport report = read_scene_report();
    // Any scene_error marks the scene unread. Rows with scene_read true leave it absent, as the
    // baseline has it.
    if (!row.scene_read) report.scene_error = "failed to read";
    report.framework = row.framework;
    report.plugin_manager_present = row.plugin_manager_present;
    report.policy_text = row.policy_text;
    SceneState state = scene_state(report);
    EXPECT_EQ(scene_state_name(state), row.state);
    EXPECT_EQ(scene_state_exit_status(state), row.exit_status);
    // ends_with also checks that "state" is the last member of the object, written after all
    // others.
    EXPECT_TRUE(status_json(report).ends_with(R"("state":")" + row.state + "\"}\n"));
  }
}

}  // namespace
}  // namespace trelis::tool
