// The program's read-only commands, status and check, run as root and as an ordinary user: what
// they print, their exit statuses (status's one for each state of the scene), and that they take
// no lock and write and log nothing.
#include <chrono>
#include <filesystem>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "compiler/compiler.hpp"
#include "document/policy_json.hpp"
#include "sandbox_fixture.hpp"
#include "scene_fixtures.hpp"
#include "sync/editor_lock.hpp"

namespace trelis::testing {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

constexpr const char* kDesktopPluginManager =
    "/usr/lib/aarch64-linux-gnu/libtrelis_scene_pluginmgr.so.0";

// The program run as root, or as the unprivileged user 65534.
RunResult tool(Args args, bool as_nobody = false) {
  // The tool path goes in first so that the setpriv prefix, also inserted at the front, ends up
  // before it: {"status"} as nobody becomes setpriv --reuid=65534 --regid=65534 --clear-groups,
  // then the tool, then status.
  args.insert(args.begin(), kHalvoTool);
  if (as_nobody) {
    args.insert(args.begin(),
                {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  return run(args);
}

// Two users protected; alice's and carol's boxes hidden, bob's shown; on with authorisation.
std::string sample_scene() {
  // The counts hard-coded in sample_table and sample_json ("2 hidden, 1 shown", protected users 2)
  // follow from these three boxes and two names, so changing a box here means changing those
  // strings too.
  return box_scene(true, "authorize",
                   box("alice", "work", true) + ", " + box("bob", "docs", false) + ", " +
                       box("carol", "x", true),
                   R"("alice", "bob")");
}

std::string compiled(const std::string& scene) {
  // Produces the text the tool should treat as the current policy text for this scene; tests write
  // it to kPolicyText to get the "current" state. The scene must parse, since value() is taken
  // without a check.
  return render_text(build_context(parse_policy(scene).value()));
}

// The table of the sample scene with the given framework and policy text values.
std::string sample_table(const std::string& framework, const std::string& policy_text) {
  // The labels are padded to one width so the values line up; the expected output must match that
  // spacing exactly.
  return "framework        " + framework +
         "\n"
         "box module       2 (on, with authorisation)\n"
         "boxes            2 hidden, 1 shown\n"
         "protected users  2\n"
         "edition          desktop\n"
         "plug-in manager  " +
         std::string(kDesktopPluginManager) +
         " (present)\n"
         "policy text      " +
         policy_text + "\n";
}

// The members that every command's JSON object has, as status's has them, before its own.
std::string common_members(int exit_status) {
  // The whole object is compared as one string, so the member order, the null values and the
  // absence of spaces must all match the tool's output exactly.
  return R"({"command":"status","exit_status":)" + std::to_string(exit_status) +
         R"(,"error":null,"dry_run":null,"files":null,"deployment":null,"diff":null,)"
         R"("warnings":[],"findings":null,"config":null,"value":null,"changes":null,"notes":[],)"
         R"("entries":null,"entry":null,)";
}

// The JSON object of the sample scene with the given framework, policy text and state values.
std::string sample_json(int exit_status, const std::string& framework,
                        const std::string& policy_text, const std::string& state) {
  // "state" is the last member, so other tests can check it alone with ends_with on
  // `,"state":"..."}` and the trailing newline.
  return common_members(exit_status) + R"("framework":")" + framework +
         R"(","box_module_status":2,"box_module_problem":null,"hidden_boxes":2,)"
         R"("shown_boxes":1,"protected_users":2,"edition":"desktop","plugin_manager":")" +
         kDesktopPluginManager +
         R"(","plugin_manager_present":true,"plugin_manager_problem":null,)"
         R"("policy_text":")" +
         policy_text + R"(","scene_error":null,"state":")" + state + R"("})" + "\n";
}

using HalvoStatus = SandboxTest;

// The framework's three states and the policy text's four, for root and for an ordinary user,
// in both renderings, each with the exit status and "state" of the most serious state; nothing
// is written or logged.
TEST_F(HalvoStatus, ShowsFrameworkAndPolicyTextStates) {
  // One row is one scene setup, plus the expected table line (text_line), JSON value (text_state),
  // exit status and state. text_line adds kRun to the bare state when the text is not current.
  struct Row {
    const char* name;
    std::optional<std::string> framework_status;
    mode_t status_mode;
    std::optional<std::string> policy_text;  // no file when absent; "compiled" for the current
    mode_t policy_mode;
    bool as_nobody;
    std::string framework;
    std::string text_state;
    std::string text_line;
    int exit_status;
    std::string state;
  };
  // Appended to the table's policy text line for every state but current and unknown; the JSON
  // value stays bare.
  const std::string kRun = " (run trelis2-halvo-tool sync all)";
  // Where several states are wrong, the lower exit status wins in these rows: "stale, inactive"
  // exits 3, not 6. "-3" still counts as active, and "compiled\n" is one byte longer than the
  // compiled text, so that row reports stale (6).
  const std::vector<Row> rows = {
      {"current, active", "1", 0644, "compiled", 0644, false, "active", "current", "current", 0,
       "ok"},
      {"stale, inactive", "0", 0644, "old policy text", 0644, false, "inactive", "stale",
       "stale" + kRun, 3, "framework_inactive"},
      {"missing, no status file", std::nullopt, 0644, std::nullopt, 0644, false, "inactive",
       "missing", "missing" + kRun, 3, "framework_inactive"},
      {"missing, active", "1", 0644, std::nullopt, 0644, false, "active", "missing",
       "missing" + kRun, 5, "policy_text_missing"},
      {"compiled text and a byte more", "-3", 0644, "compiled\n", 0644, false, "active", "stale",
       "stale" + kRun, 6, "policy_text_stale"},
      {"ordinary user, current", "1", 0644, "compiled", 0644, true, "active", "current", "current",
       0, "ok"},
      {"ordinary user, status file not readable", "1", 0600, "compiled", 0644, true, "unknown",
       "current", "current", 7, "unknown"},
      {"ordinary user, policy text not readable", "1", 0644, "compiled", 0600, true, "active",
       "unknown", "unknown", 7, "unknown"},
  };
  const std::string scene = sample_scene();
  sandbox->write_scene(scene);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // nullopt leaves no status file. chmod runs only when the file exists, because otherwise it
    // would fail and stop the test.
    sandbox->set_framework_status(row.framework_status);
    if (row.framework_status) {
      // A mode of 0600 keeps the ordinary user from reading the file, giving framework "unknown"
      // and exit 7. The root rows keep 0644.
      ASSERT_EQ(::chmod("/sys/kernel/security/tarpa/status", row.status_mode), 0);
    }
    // Clears the previous row's text; fs::remove returns false without throwing when the file is
    // already gone.
    fs::remove(kPolicyText);
    if (row.policy_text) {
      std::string text = *row.policy_text;
      // The "compiled" prefix (8 characters) becomes the compiled text and the rest is kept, so
      // "compiled" gives the current text and "compiled\n" gives that text plus one byte.
      if (text.starts_with("compiled")) text = compiled(scene) + text.substr(8);
      sandbox->write_file(kPolicyText, text, row.policy_mode);
    }

    RunResult table = tool({"status"}, row.as_nobody);
    EXPECT_EQ(table.exit_code, row.exit_status) << table.err;
    EXPECT_EQ(table.out, sample_table(row.framework, row.text_line));
    EXPECT_EQ(table.err, "");

    RunResult json = tool({"status", "--json"}, row.as_nobody);
    EXPECT_EQ(json.exit_code, row.exit_status) << json.err;
    EXPECT_EQ(json.out, sample_json(row.exit_status, row.framework, row.text_state, row.state));
    EXPECT_EQ(json.err, "");
  }
  // The scene, syslog and both journals are checked only after all rows, so no row of status may
  // write or log anything.
  EXPECT_EQ(sandbox->read_scene(), scene);
  EXPECT_TRUE(syslog->records().empty());
  EXPECT_TRUE(sandbox->journal(Standin::Interpreter).empty());
  EXPECT_TRUE(sandbox->journal(Standin::PluginManager).empty());
}

// A scene that cannot be read: the report says what it can, the reason goes to standard error,
// and the exit status is 1.
TEST_F(HalvoStatus, UnreadableSceneExitsWithOne) {
  // error is the exact reason the tool should print, both to standard error and in the JSON member
  // scene_error.
  struct Row {
    const char* name;
    std::optional<std::string> scene;  // no document when absent
    mode_t mode;
    bool as_nobody;
    std::string error;
  };
  const std::vector<Row> rows = {
      {"no scene document", std::nullopt, 0644, false,
       "failed to read plugin policy json from file " + std::string(kSceneDocument) +
           ": No such file or directory (os error 2)"},
      {"not a scene document", "{\"scene\": 1}", 0644, false,
       std::string(kSceneDocument) +
           ": when deserializing loaded json bytes to policy: invalid type: integer `1`, "
           "expected a string at line 1 column 11"},
      {"not readable by the user", sample_scene(), 0600, true,
       "failed to read plugin policy json from file " + std::string(kSceneDocument) +
           ": Permission denied (os error 13)"},
  };
  // The framework is active and a policy text exists, yet every row expects "policy text unknown",
  // since there is no readable scene to compare it with.
  sandbox->set_framework_status("1");
  sandbox->write_file(kPolicyText, "old policy text");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts with no scene document; the third row writes a sound scene at 0600, which
    // only the ordinary user is denied.
    fs::remove(kSceneDocument);
    if (row.scene) sandbox->write_file(kSceneDocument, *row.scene, row.mode);

    RunResult table = tool({"status"}, row.as_nobody);
    EXPECT_EQ(table.exit_code, 1);
    EXPECT_EQ(table.out,
              "framework        active\n"
              "box module       unknown: the scene document could not be read\n"
              "boxes            unknown\n"
              "protected users  unknown\n"
              "edition          desktop\n"
              "plug-in manager  " +
                  std::string(kDesktopPluginManager) +
                  " (present)\n"
                  "policy text      unknown\n");
    // The reason goes to standard error even in the table rendering, while standard output still
    // carries the partial report.
    EXPECT_EQ(table.err, row.error + "\n");

    RunResult json = tool({"status", "--json"}, row.as_nobody);
    EXPECT_EQ(json.exit_code, 1);
    EXPECT_EQ(json.out, common_members(1) +
                            R"("framework":"active","box_module_status":null,)"
                            R"("box_module_problem":"the scene document could not be read",)"
                            R"("hidden_boxes":null,"shown_boxes":null,"protected_users":null,)"
                            R"("edition":"desktop","plugin_manager":")" +
                            std::string(kDesktopPluginManager) +
                            R"(","plugin_manager_present":true,"plugin_manager_problem":null,)"
                            R"("policy_text":"unknown","scene_error":")" +
                            row.error + R"(","state":"scene_unreadable"})" + "\n");
    EXPECT_EQ(json.err, row.error + "\n");
  }
  EXPECT_TRUE(syslog->records().empty());
}

// With no box module the counts read zero and the module line says unknown. The server edition
// changes the plug-in manager's path, and the framework reads inactive. Exit 3 wins over the
// missing manager (4) and missing text (5).
TEST_F(HalvoStatus, NamesAMissingBoxModuleAndTheServerEdition) {
  sandbox->write_scene(scene_without_box_module());
  sandbox->install_plugin_manager(PluginManagerKind::None, Edition::Server);
  RunResult result = tool({"status"});
  EXPECT_EQ(result.exit_code, 3) << result.err;  // the framework is not active
  EXPECT_EQ(result.out,
            "framework        inactive\n"
            "box module       unknown: the scene has no box module \"boxctl\"\n"
            "boxes            0 hidden, 0 shown\n"
            "protected users  0\n"
            "edition          server\n"
            "plug-in manager  /usr/lib64/libtrelis_scene_pluginmgr.so.0 (missing)\n"
            "policy text      missing (run trelis2-halvo-tool sync all)\n");
}

// The plug-in manager counts as present only when a sync could use it: it loads and has its merge
// function. Otherwise status names what is wrong and answers with state 4, without calling it.
TEST_F(HalvoStatus, NamesAPlugInManagerThatASyncCouldNotUse) {
  struct Row {
    const char* name;
    PluginManagerKind kind;
    std::optional<std::string> problem;  // none when present
  };
  // The same path for every row, since each row installs the desktop edition; it also appears
  // inside the "not loadable" message.
  const std::string path = kDesktopPluginManager;
  const std::vector<Row> rows = {
      {"usable", PluginManagerKind::Normal, std::nullopt},
      {"without its merge function", PluginManagerKind::WithoutSymbol,
       "lacks trelis2_scene_plugin_merge_policy"},
      {"not loadable", PluginManagerKind::Unresolved,
       "cannot be loaded: " + path + ": undefined symbol: trelis_scene_pluginmgr_missing_helper"},
      {"not installed", PluginManagerKind::None, "missing"},
  };
  const std::string scene = sample_scene();
  sandbox->write_scene(scene);
  sandbox->set_framework_status("1");
  sandbox->write_file(kPolicyText, compiled(scene));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    sandbox->install_plugin_manager(row.kind, Edition::Desktop);
    // Every kind of problem gives the same exit status, 4, and the same state,
    // plugin_manager_missing.
    const int exit_status = row.problem ? 4 : 0;

    RunResult table = tool({"status"});
    EXPECT_EQ(table.exit_code, exit_status) << table.err;
    // Only the plug-in manager line is searched for; the rest of the table is compared in full by
    // other tests.
    EXPECT_NE(
        table.out.find("plug-in manager  " + path + " (" + row.problem.value_or("present") + ")\n"),
        std::string::npos)
        << table.out;
    EXPECT_EQ(table.err, "");

    RunResult json = tool({"status", "--json"});
    EXPECT_EQ(json.exit_code, exit_status) << json.err;
    // The problem text is quoted without escaping, so this check only works while the expected
    // texts hold no quote or backslash.
    const std::string problem = row.problem ? "\"" + *row.problem + "\"" : "null";
    EXPECT_NE(json.out.find(std::string(R"("plugin_manager_present":)") +
                            (row.problem ? "false" : "true") + R"(,"plugin_manager_problem":)" +
                            problem + ","),
              std::string::npos)
        << json.out;
    EXPECT_TRUE(json.out.ends_with(std::string(R"(,"state":")") +
                                   (row.problem ? "plugin_manager_missing" : "ok") + "\"}\n"))
        << json.out;
  }
  EXPECT_TRUE(syslog->records().empty());
  // An empty journal shows that status never called the plug-in manager, not even the usable one.
  EXPECT_TRUE(sandbox->journal(Standin::PluginManager).empty());
}

// Every state of the scene alone and several at once: the most serious decides the exit status
// and "state"; -q and --quiet print nothing at all and exit with the same status.
TEST_F(HalvoStatus, ExitsWithTheMostSeriousState) {
  struct Row {
    const char* name;
    bool scene;  // a readable scene document; none when false
    std::string framework_status;
    bool status_readable;  // else the status file is 0600 and an ordinary user runs status
    bool plugin_manager;
    std::optional<std::string> policy_text;  // "compiled" (current) or "old"; no file when absent
    int exit_status;
    std::string state;
  };
  // Each row mixes several faults to show which one decides. "no scene, and all else wrong" exits
  // 1, and "status unreadable" (7) loses to a missing (5) or stale (6) text.
  const std::vector<Row> rows = {
      {"all well", true, "1", true, true, "compiled", 0, "ok"},
      {"no scene, and all else wrong", false, "0", true, false, std::nullopt, 1,
       "scene_unreadable"},
      {"framework inactive", true, "0", true, true, "compiled", 3, "framework_inactive"},
      {"inactive, manager missing, text stale", true, "0", true, false, "old", 3,
       "framework_inactive"},
      {"plug-in manager missing", true, "1", true, false, "compiled", 4, "plugin_manager_missing"},
      {"manager missing, text missing", true, "1", true, false, std::nullopt, 4,
       "plugin_manager_missing"},
      {"text missing, status unreadable", true, "1", false, true, std::nullopt, 5,
       "policy_text_missing"},
      {"text stale, status unreadable", true, "1", false, true, "old", 6, "policy_text_stale"},
      {"status unreadable", true, "1", false, true, "compiled", 7, "unknown"},
  };
  const std::string scene = sample_scene();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(kSceneDocument);
    if (row.scene) sandbox->write_scene(scene);
    sandbox->set_framework_status(row.framework_status);
    // Every row sets a status file, so the chmod always applies, and it restores 0644 after a row
    // that used 0600.
    ASSERT_EQ(::chmod("/sys/kernel/security/tarpa/status", row.status_readable ? 0644 : 0600), 0);
    sandbox->install_plugin_manager(
        row.plugin_manager ? PluginManagerKind::Normal : PluginManagerKind::None, Edition::Desktop);
    fs::remove(kPolicyText);
    if (row.policy_text) {
      // Any text other than the compiled one counts as stale; "old" is only a short example of
      // such text.
      sandbox->write_file(kPolicyText, *row.policy_text == "compiled" ? compiled(scene) : "old");
    }
    // Root would read the 0600 status file anyway, so the unreadable status only shows when the
    // ordinary user runs status.
    const bool as_nobody = !row.status_readable;

    RunResult table = tool({"status"}, as_nobody);
    EXPECT_EQ(table.exit_code, row.exit_status) << table.err;
    // Only the presence of a table is checked here; its exact content is covered in
    // ShowsFrameworkAndPolicyTextStates.
    EXPECT_NE(table.out, "");

    RunResult json = tool({"status", "--json"}, as_nobody);
    EXPECT_EQ(json.exit_code, row.exit_status) << json.err;
    EXPECT_TRUE(json.out.ends_with(R"(,"state":")" + row.state + "\"}\n")) << json.out;

    // Both quiet spellings are tried, one with --json, to show that quiet overrides the JSON
    // rendering too; quiet.back() names which run failed.
    for (const Args& quiet : {Args{"status", "-q"}, Args{"status", "--quiet", "--json"}}) {
      RunResult result = tool(quiet, as_nobody);
      EXPECT_EQ(result.exit_code, row.exit_status) << quiet.back();
      EXPECT_EQ(result.out, "") << quiet.back();
      EXPECT_EQ(result.err, "") << quiet.back();
    }
  }
  EXPECT_TRUE(syslog->records().empty());
}

using HalvoCheck = SandboxTest;

// Each document as root and as an ordinary user: nothing for a sound one, else every finding at
// its line and column, in document order; warnings alone exit with 0.
TEST_F(HalvoCheck, NamesEveryFindingOrNothing) {
  struct Row {
    const char* name;
    Args args;
    std::string file;                    // written with `content` (none when content is absent)
    std::optional<std::string> content;  //
    int exit_code;
    std::string err;
  };
  const std::string vendor = "/etc/trelis-scene/vendor.json";
  const std::string scene = kSceneDocument;
  std::string unknown_keys = sample_scene();
  // A replace of zero characters inserts before the text it found. find must succeed: npos as the
  // position would make replace throw std::out_of_range. This first insert is the "sceen" key that
  // the warning expects at 3:9.
  unknown_keys.replace(unknown_keys.find("\"enabled\": true"), 0, "\"sceen\": \"x\", ");
  unknown_keys.replace(unknown_keys.find("\"hide\": false"), 0, "\"hidden\": 1, ");
  // Expected findings carry line and column in the document and appear in document order. Only the
  // "unknown keys" row, which has warnings alone, exits 0.
  const std::vector<Row> rows = {
      {"sound scene document", {"check"}, kSceneDocument, sample_scene(), 0, ""},
      {"sound given document", {"check", vendor}, vendor, sample_scene(), 0, ""},
      {"reading error",
       {"check"},
       kSceneDocument,
       "{\n  \"scene\": \"box\",\n  \"enabled\": 1\n}",
       1,
       scene + ":3:14: invalid type: integer `1`, expected a boolean\n"},
      {"reading stops at a line break",
       {"check"},
       kSceneDocument,
       "{\n  \"scene\": \"x\",\n  \"enabled\": tru\n}",
       1,
       scene + ":3:17: Invalid value.\n"},
      {"empty file", {"check", vendor}, vendor, "", 1, vendor + ":1:1: The document is empty.\n"},
      {"not JSON at all",
       {"check", vendor},
       vendor,
       "{\"scene\": ",
       1,
       vendor + ":1:10: Invalid value.\n"},
      {"unsafe text",
       {"check", vendor},
       vendor,
       box_scene(true, "disabled", "", R"("bob\"")"),
       1,
       vendor +
           R"(:18:72: module "boxctl": variable "user_protect": value "bob\"" holds a double quote)" +
           "\n"},
      {"names the library refuses",
       {"check"},
       kSceneDocument,
       scene_with_bad_names(),
       1,
       scene +
           R"(:18:24: module "boxctl": variable "box_list": entry 2: user name "../../etc": it holds "/")"
           "\n" +
           scene +
           R"(:18:35: module "boxctl": variable "box_list": entry 2: box name "": it is empty)" +
           "\n" + scene +
           R"(:19:19: module "boxctl": variable "box_list": entry 3: user name "a\tb": it holds a control character)"
           "\n" +
           scene +
           R"(:20:74: module "boxctl": variable "user_protect": entry 2: user name "": it is empty)" +
           "\n" + scene +
           R"(:20:80: module "boxctl": variable "user_protect": entry 3: user name "..": it names a directory itself)"
           "\n"},
      {"unknown keys",
       {"check"},
       kSceneDocument,
       unknown_keys,
       0,
       scene + R"(:3:9: warning: unknown key "sceen")" + "\n" + scene +
           R"(:17:171: warning: unknown key "hidden")" + "\n"},
      {"no such file",
       {"check", "/etc/none.json"},
       "/etc/none.json",
       std::nullopt,
       1,
       "/etc/none.json: No such file or directory (os error 2)\n"},
  };
  // Written once so that check, which may load the scene, can be shown never to touch the policy
  // text.
  sandbox->write_file(kPolicyText, "old policy text");
  for (const Row& row : rows) {
    // The file is removed first so a row without content leaves no file, which gives the "no such
    // file" case.
    fs::remove(row.file);
    if (row.content) sandbox->write_file(row.file, *row.content);
    // Root and the ordinary user must get the same exit code and the same output.
    for (bool as_nobody : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (as_nobody ? " (ordinary user)" : " (root)"));
      RunResult result = tool(row.args, as_nobody);
      EXPECT_EQ(result.exit_code, row.exit_code);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, row.err);
    }
    // check must leave each document exactly as it was written.
    if (row.content) {
      EXPECT_EQ(sandbox->read_file(row.file), *row.content);
    }
  }
  EXPECT_EQ(sandbox->read_file(kPolicyText), "old policy text");
  // Any other entry in the scene directory, such as a temporary or backup file, fails the test.
  for (const auto& entry : fs::directory_iterator("/etc/trelis-scene/scene")) {
    EXPECT_EQ(entry.path(), kSceneDocument) << "nothing else is written beside the scene";
  }
  EXPECT_TRUE(syslog->records().empty());
  EXPECT_TRUE(sandbox->journal(Standin::Interpreter).empty());
  EXPECT_TRUE(sandbox->journal(Standin::PluginManager).empty());
}

// status and check answer at once while an editor holds the scene lock.
TEST_F(HalvoCheck, StatusAndCheckTakeNoLock) {
  sandbox->write_scene(sample_scene());
  // The lock stays held while the lock object is alive, so across both tool runs below.
  Result<EditorLock> lock = EditorLock::acquire(kSceneLock);
  ASSERT_TRUE(lock.has_value());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(tool({"check"}).exit_code, 0);
  // This test sets no framework status, so status reports an inactive framework.
  EXPECT_EQ(tool({"status"}).exit_code, 3);  // the framework is not active
  // If either command waited on the lock it would block far past this five-second bound, so the
  // bound shows that neither took it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace trelis::testing
