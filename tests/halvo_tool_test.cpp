// The administration program run as the system runs it: exit statuses, output channels, log
// records and the files it reads and writes at their fixed paths.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/policy_json.hpp"
#include "sandbox_fixture.hpp"

using namespace trelis::testing;

namespace {

// The configuration file and scene document at the fixed places the tool uses; the last merge test
// shows that any other output path is refused.
constexpr const char* kConfig = "/etc/trelis-scene/config.json";
constexpr const char* kScene = "/etc/trelis-scene/scene/qel_boxctl.json";

// Takes the arguments by value and prepends the tool's path, leaving the caller's vector as it
// was; {"config", "get"} becomes {kHalvoTool, "config", "get"}.
std::vector<std::string> tool(std::vector<std::string> args) {
  args.insert(args.begin(), kHalvoTool);
  return args;
}

// The same command run as the unprivileged user 65534.
std::vector<std::string> as_nobody(std::vector<std::string> args) {
  // setpriv switches the real and effective user and group ids and drops supplementary groups
  // before running the tool with the given arguments.
  args.insert(args.begin(),
              {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", kHalvoTool});
  return args;
}

// Only a trace label: each argument followed by a space, so {"sync", "all"} gives "sync all " and
// {} gives "".
std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += arg + " ";
  return text;
}

// A scene document whose boxctl module holds `boxes` (JSON array text) and `users`.
std::string scene_json(const std::string& scene, const std::string& boxes, const std::string& users,
                       int priority = 0) {
  // boxes and users are pasted in as raw text, so each must be valid JSON for the document to
  // parse; priority is 0 unless given. MergeLogsTypeMismatch relies on the exact text of the
  // user_protect value object in order to replace it.
  return R"({"scene": ")" + scene + R"(", "enabled": true, "addon": "", "priority": )" +
         std::to_string(priority) +
         R"(, "audit": false, "interactive": "disabled", "third_party": false, "version": 1,
  "modules": {"boxctl": {"type": "boxctl", "enabled": true, "interactive": "disabled",
    "modules": {}, "rules": [], "addon": "",
    "variables": [{"name": "box_list", "value": {"type": "box", "value": )" +
         boxes + R"(}},
                  {"name": "user_protect", "value": {"type": "username", "value": )" +
         users + R"(}}]}}})";
}

using HalvoTool = SandboxTest;

TEST_F(HalvoTool, ExitStatusesAndChannelsBeforeAnyCommandRuns) {
  struct Row {
    std::vector<std::string> args;
    int status;
    bool out;  // something on standard output
    bool err;  // something on standard error
  };
  // Help goes to standard output with status 0. Arguments that don't parse give status 2 with text
  // on standard error: a missing subcommand, a bad value, a missing option, an unknown command.
  // With no arguments the tool prints nothing and exits 0.
  const std::vector<Row> rows = {
      {{}, 0, false, false},
      {{"--help"}, 0, true, false},
      {{"help", "merge"}, 0, true, false},
      {{"sync", "all", "-h"}, 0, true, false},
      {{"config"}, 2, false, true},
      {{"sync"}, 2, false, true},
      {{"config", "set", "--initialized", "yes"}, 2, false, true},
      {{"merge", "-b", "x"}, 2, false, true},
      {{"frobnicate"}, 2, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(joined(row.args));
    RunResult result = run(tool(row.args));
    EXPECT_EQ(result.exit_code, row.status) << result.err;
    EXPECT_EQ(!result.out.empty(), row.out) << result.out;
    EXPECT_EQ(!result.err.empty(), row.err) << result.err;
  }
  // None of these runs reaches the log, since each ends before a command starts.
  EXPECT_TRUE(syslog->records().empty());
}

TEST_F(HalvoTool, OrdinaryUserGetsHelpButNoCommand) {
  sandbox->write_file(kConfig, R"({"version": 2})");
  sandbox->write_file("/etc/trelis-scene/merge/base.json", scene_json("sm", "[]", "[]"));

  RunResult help = run(as_nobody({"--help"}));
  EXPECT_EQ(help.exit_code, 0) << help.err;
  // Help is recognized by a fixed phrase of its text rather than compared whole.
  EXPECT_NE(help.out.find("合并json策略"), std::string::npos);
  EXPECT_EQ(help.err, "");

  RunResult nothing = run(as_nobody({}));
  EXPECT_EQ(nothing.exit_code, 0);
  EXPECT_EQ(nothing.out, "");
  EXPECT_EQ(nothing.err, "");

  // Every command is refused with exit 1 and the same line, the read-only config get included.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"config", "set", "--initialized", "true"},
           {"config", "get", "--initialized"},
           {"merge", "-b", "/etc/trelis-scene/merge/base.json", "-a",
            "/etc/trelis-scene/merge/base.json", "-o", kScene},
           {"sync", "all"}}) {
    SCOPED_TRACE(joined(args));
    RunResult refused = run(as_nobody(args));
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "trelis2-halvo-tool: this command must be run as root\n");
  }
  // The refused commands leave the config as it was, create no scene and log nothing, so the root
  // check comes before any file access or logging.
  EXPECT_EQ(sandbox->read_file(kConfig), R"({"version": 2})");
  EXPECT_FALSE(std::filesystem::exists(kScene));
  EXPECT_TRUE(syslog->records().empty());
}

TEST_F(HalvoTool, VersionForAnyUser) {
  for (bool ordinary : {false, true}) {
    SCOPED_TRACE(ordinary ? "ordinary user" : "root");
    RunResult version = run(ordinary ? as_nobody({"--version"}) : tool({"--version"}));
    EXPECT_EQ(version.exit_code, 0);
    // TRELIS_VERSION is joined to the literal at compile time; root and the unprivileged user get
    // the same line.
    EXPECT_EQ(version.out, "trelis2-halvo-tool " TRELIS_VERSION "\n");
    EXPECT_EQ(version.err, "");
  }
  EXPECT_TRUE(syslog->records().empty());
}

TEST_F(HalvoTool, ConfigSetThenGetOnTheRealFile) {
  // The unknown "extra" key lets the test show that it is dropped on save.
  sandbox->write_file(kConfig, R"({"version": 2, "extra": true})");

  RunResult set = run(tool({"config", "set", "--sync-trelis-utils", "true"}));
  EXPECT_EQ(set.exit_code, 0) << set.err;
  EXPECT_EQ(set.out, "");
  EXPECT_EQ(set.err, "");
  // After set, the file is rewritten with two-space indent, the known keys in a fixed order, unset
  // ones as null and "extra" gone, with no trailing newline.
  EXPECT_EQ(sandbox->read_file(kConfig),
            "{\n  \"version\": 2,\n  \"initialized\": null,\n  \"sync_trelis_utils\": true,\n"
            "  \"box_enabled\": null\n}");

  struct Row {
    std::vector<std::string> args;
    std::string out;
  };
  // box_enabled is null in the file, yet get prints "false"; get without a flag prints nothing,
  // and printed values carry no newline.
  for (const Row& row : std::vector<Row>{{{"config", "get", "--sync-trelis-utils"}, "true"},
                                         {{"config", "get", "--box-enabled"}, "false"},
                                         {{"config", "get"}, ""}}) {
    SCOPED_TRACE(joined(row.args));
    RunResult get = run(tool(row.args));
    EXPECT_EQ(get.exit_code, 0) << get.err;
    EXPECT_EQ(get.out, row.out);
    EXPECT_EQ(get.err, "");
  }
  // Config commands that succeed log nothing.
  EXPECT_TRUE(syslog->records().empty());
}

// A failed config reports its chain as the system's callers and logs know it: the joined texts on
// standard error, then a line of its own that names the file; "failed to run command: " and the
// report rendering in one record at level Error.
TEST_F(HalvoTool, FailedCommandIsReportedOnStandardErrorAndInTheLog) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::string> config;  // missing when absent
    std::string err;
    std::string record;
  };
  const std::string named = std::string("config: the configuration file is ") + kConfig + "\n";
  // For a missing file, "failed to load config from file" and "No such file or directory (os error
  // 2)" become "A: B" on standard error but "A\n\nCaused by:\n    B" in the record, each cause
  // indented four spaces.
  const Row rows[] = {
      {"set, missing file",
       {"config", "set", "--box-enabled", "false"},
       std::nullopt,
       "failed to load config from file: No such file or directory (os error 2)\n" + named,
       "failed to run command: failed to load config from file\n\nCaused by:\n"
       "    No such file or directory (os error 2)"},
      {"get, missing file",
       {"config", "get", "--initialized"},
       std::nullopt,
       "failed to load config from file: No such file or directory (os error 2)\n" + named,
       "failed to run command: failed to load config from file\n\nCaused by:\n"
       "    No such file or directory (os error 2)"},
      {"get, not a config",
       {"config", "get", "--box-enabled"},
       R"({"box_enabled": "yes"})",
       "falied to deserialize config data: invalid type: string \"yes\", expected a boolean at "
       "line 1 column 22\n" +
           named,
       "failed to run command: falied to deserialize config data\n\nCaused by:\n"
       "    invalid type: string \"yes\", expected a boolean at line 1 column 22"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh log per row, so the single-record check counts only this run.
    syslog.emplace();
    // Each row starts from its own config: removed, then written again unless the row has none.
    std::filesystem::remove(kConfig);
    if (row.config) sandbox->write_file(kConfig, *row.config);
    RunResult result = run(tool(row.args));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, row.err);
    // set on a missing file fails rather than creating the file.
    EXPECT_EQ(std::filesystem::exists(kConfig), row.config.has_value()) << "never created";

    ASSERT_EQ(syslog->records().size(), 1u);
    std::optional<ParsedRecord> record = parse_record(syslog->records()[0].bytes);
    ASSERT_TRUE(record.has_value());
    // 43 is syslog facility 5 times 8 plus severity 3, the error level.
    EXPECT_EQ(record->priority, 43);
    EXPECT_EQ(record->text, row.record);
  }
}

// Reading a configuration file with a long string needs as much memory again for the reader's
// stack; under an address-space limit that leaves no room for it, the run fails like any other.
TEST_F(HalvoTool, RunningOutOfMemoryWhileReadingTheConfigIsAnError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory rules out an address-space limit";
#else
  // The variable only has to be set; its value is not read.
  if (std::getenv("TRELIS_TEST_UNDER_EMULATION") != nullptr) {
    GTEST_SKIP() << "under emulation the emulator's own memory shares the limit";
  }
  // 200 << 20 is 209715200 bytes, a 200 MiB address-space limit; the string of 96 << 20 bytes is
  // 96 MiB, so with as much again for reading, only about 8 MiB remain for the rest of the
  // process.
  const std::string limit = "--as=" + std::to_string(std::size_t{200} << 20);
  sandbox->write_file(kConfig, R"({"note": ")" + std::string(std::size_t{96} << 20, 'x') + R"("})");
  RunResult get =
      run({"/usr/bin/prlimit", limit, "--", kHalvoTool, "config", "get", "--initialized"});
  // Signal 0 shows the tool exited with status 1 rather than being killed when allocation failed.
  EXPECT_EQ(get.signal, 0);
  EXPECT_EQ(get.exit_code, 1);
  EXPECT_EQ(get.err,
            "falied to deserialize config data: Cannot allocate memory (os error 12)\n"
            "config: the configuration file is /etc/trelis-scene/config.json\n");
#endif
}

TEST_F(HalvoTool, MergeWritesTheSceneDocument) {
  const std::string base = "/etc/trelis-scene/merge/base.json";
  const std::string add = "/etc/trelis-scene/merge/add.json";
  // The base has users "zoe", "amy", "amy" and box b1 hidden; the added document has scene "sm2",
  // priority 5, users "bob", "amy" and the same box not hidden.
  sandbox->write_file(base, scene_json("sm", R"([{"username": "amy", "box": "b1", "hide": true}])",
                                       R"(["zoe", "amy", "amy"])"));
  sandbox->write_file(add, scene_json("sm2", R"([{"username": "amy", "box": "b1", "hide": false}])",
                                      R"(["bob", "amy"])", 5));
  sandbox->write_scene("the previous scene");

  RunResult merge = run(tool({"merge", "-b", base, "-a", add, "-o", kScene}));
  EXPECT_EQ(merge.exit_code, 0) << merge.err;
  EXPECT_EQ(merge.out, "");
  EXPECT_EQ(merge.err, "");

  // The added document's scene name, priority and box entry (hide false) win, and the user lists
  // are joined into one sorted list without duplicates: amy, bob, zoe.
  trelis::Result<trelis::Policy> expected =
      trelis::parse_policy(scene_json("sm2", R"([{"username": "amy", "box": "b1", "hide": false}])",
                                      R"(["amy", "bob", "zoe"])", 5));
  ASSERT_TRUE(expected.has_value());
  // Parsing and then serializing the expected document yields the tool's own formatting, so the
  // comparison is on content rather than on scene_json's layout.
  EXPECT_EQ(sandbox->read_scene(), trelis::serialize_policy(*expected).value());
  // The log line gives the base, the added paths as a quoted list, and the output after "=>".
  EXPECT_EQ(syslog->messages(), std::vector<std::string>{"running merge command: " + base +
                                                         " + [\"" + add + "\"] => " + kScene});
}

TEST_F(HalvoTool, MergeLogsTypeMismatchAsWarning) {
  const std::string base = "/etc/trelis-scene/merge/base.json";
  const std::string add = "/etc/trelis-scene/merge/add.json";
  sandbox->write_file(base, scene_json("sm", "[]", "[]"));
  std::string mismatched = scene_json("sm", "[]", "[]");
  // Replaces the user_protect value object with a bare string, so the two documents disagree on
  // that variable's type.
  mismatched.replace(mismatched.find(R"({"type": "username", "value": []})"),
                     std::string(R"({"type": "username", "value": []})").size(), R"("amy")");
  sandbox->write_file(add, mismatched);
  sandbox->write_scene("the previous scene");

  RunResult merge = run(tool({"merge", "--base-on", base, "--add", add, "--output", kScene}));
  EXPECT_EQ(merge.exit_code, 0) << merge.err;
  // The first record is the "running merge command" line and the second the warning; the merge
  // still exits 0.
  ASSERT_EQ(syslog->records().size(), 2u);
  std::optional<ParsedRecord> warning = parse_record(syslog->records()[1].bytes);
  ASSERT_TRUE(warning.has_value());
  // 44 differs from the error level only in severity: facility 5 times 8 plus severity 4, the
  // warning level.
  EXPECT_EQ(warning->priority, 44);
  // The place reads as the base's scene name, the module and the variable, joined by dots.
  EXPECT_EQ(warning->text, "skip merging variables differ in type at sm.boxctl.user_protect");
}

TEST_F(HalvoTool, MergeWithNothingToAddSucceedsWithoutTouchingFiles) {
  // With no -a the merge succeeds even though the base does not exist, writes nothing, and logs
  // the added list as [].
  RunResult merge = run(tool({"merge", "-b", "/etc/none.json", "-o", kScene}));
  EXPECT_EQ(merge.exit_code, 0) << merge.err;
  EXPECT_EQ(merge.out, "");
  EXPECT_EQ(merge.err, "");
  EXPECT_FALSE(std::filesystem::exists(kScene));
  EXPECT_EQ(syslog->messages(), std::vector<std::string>{"running merge command: /etc/none.json "
                                                         "+ [] => " +
                                                         std::string(kScene)});
}

// With --verbose, a line says what became of the scene document and one what was merged; a
// failed merge prints none.
TEST_F(HalvoTool, MergeVerboseSaysWhatWasMerged) {
  const std::string base = "/etc/trelis-scene/merge/base.json";
  const std::string add = "/etc/trelis-scene/merge/add.json";
  sandbox->write_file(base, scene_json("sm", "[]", R"(["amy"])"));
  sandbox->write_file(add, scene_json("sm", "[]", R"(["bob"])"));
  sandbox->write_scene("the previous scene");
  struct Row {
    std::vector<std::string> args;
    int exit_code;
    std::string out;
  };
  // Rows run in order over the same files. The first replaces "the previous scene" and says
  // "changed"; the second yields the same users (amy, bob) and says "unchanged". -a given twice
  // counts as 2 documents, once as the singular "document". Without -a there is nothing to merge,
  // and a missing base fails with nothing on standard output.
  const std::vector<Row> rows = {
      {{"merge", "-v", "-b", base, "-a", add, "-a", base, "-o", kScene},
       0,
       "changed " + std::string(kScene) + "\nmerge: merged 2 documents over " + base + " into " +
           kScene + "\n"},
      {{"merge", "-b", base, "--add", add, "-o", kScene, "--verbose"},
       0,
       "unchanged " + std::string(kScene) + "\nmerge: merged 1 document over " + base + " into " +
           kScene + "\n"},
      {{"merge", "--verbose", "-b", base, "-o", kScene},
       0,
       "merge: nothing to merge: no document to add\n"},
      {{"merge", "-v", "-b", "/etc/none.json", "-a", add, "-o", kScene}, 1, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(joined(row.args));
    RunResult merge = run(tool(row.args));
    EXPECT_EQ(merge.exit_code, row.exit_code) << merge.err;
    EXPECT_EQ(merge.out, row.out);
  }
}

// A document given with -a that cannot be loaded: the chain as it always was, and with
// --verbose a line saying that the file was given with -a.
TEST_F(HalvoTool, MergeVerboseNamesTheDocumentGivenWithA) {
  const std::string base = "/etc/trelis-scene/merge/base.json";
  const std::string add = "/etc/trelis-scene/merge/add.json";
  const std::string broken = "/etc/trelis-scene/merge/broken.json";
  const std::string missing = "/etc/trelis-scene/merge/missing.json";
  sandbox->write_file(base, scene_json("sm", "[]", R"(["amy"])"));
  sandbox->write_file(add, scene_json("sm", "[]", R"(["bob"])"));
  sandbox->write_file(broken, "{\"scene\": ");
  sandbox->write_scene("the previous scene");
  // The joined chain for the broken file when it is given with -a, as printed without --verbose.
  const std::string broken_chain =
      "failed to load to_add policy: failed to load base_on policy from " + broken +
      ": failed to deserialize policy: Invalid value. at line 1 column 10\n";
  const std::string missing_chain =
      "failed to load to_add policy: No such file or directory (os error 2)\n";
  struct Row {
    std::vector<std::string> args;
    std::string err;
  };
  // With -v, a missing file first gets the indented "open" line naming the call and path, then the
  // "-a" line; a broken file gets only the "-a" line; a broken base gets no "-a" line even with
  // -v.
  const std::vector<Row> rows = {
      {{"merge", "-b", base, "-a", add, "-a", broken, "-o", kScene}, broken_chain},
      {{"merge", "-v", "-b", base, "-a", add, "-a", broken, "-o", kScene},
       broken_chain + "merge: " + broken + " was given with -a\n"},
      {{"merge", "-b", base, "-a", missing, "-o", kScene}, missing_chain},
      {{"merge", "-b", base, "-a", missing, "-o", kScene, "--verbose"},
       missing_chain + "  open " + missing + ": No such file or directory (os error 2)\n" +
           "merge: " + missing + " was given with -a\n"},
      {{"merge", "-v", "-b", broken, "-a", add, "-o", kScene},
       "failed to load base_on policy from " + broken +
           ": failed to deserialize policy: Invalid value. at line 1 column 10\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(joined(row.args));
    syslog.emplace();
    RunResult merge = run(tool(row.args));
    EXPECT_EQ(merge.exit_code, 1);
    EXPECT_EQ(merge.out, "");
    EXPECT_EQ(merge.err, row.err);
    // Two messages: the running line and the failure. The "-a" hint goes to standard error only.
    ASSERT_EQ(syslog->messages().size(), 2u);
    EXPECT_EQ(syslog->messages()[1].find(" was given with -a"), std::string::npos)
        << "the log keeps the chain alone";
  }
  // After every row the scene still holds the earlier text, so no failed merge wrote it.
  EXPECT_EQ(sandbox->read_scene(), "the previous scene");
}

TEST_F(HalvoTool, MergeToAnotherOutputIsRefusedWithoutTouchingFiles) {
  const std::string base = "/etc/trelis-scene/merge/base.json";
  sandbox->write_file(base, scene_json("sm", "[]", "[]"));
  // This path leads to kScene through "..", yet it is refused: the output is compared as given,
  // not after resolving it.
  const std::string other = "/etc/trelis-scene/scene/../scene/qel_boxctl.json";

  RunResult merge = run(tool({"merge", "-b", base, "-a", base, "-o", other}));
  EXPECT_EQ(merge.exit_code, 1);
  EXPECT_EQ(merge.out, "");
  EXPECT_EQ(merge.err, "refusing to save the merged policy to \"" + other +
                           "\": the output must be " + kScene + "\n");
  // Nothing is written: the scene did not exist before and still does not.
  EXPECT_FALSE(std::filesystem::exists(kScene));
  std::vector<std::string> messages = syslog->messages();
  // The running line is logged before the refusal, so the output path is checked only after
  // logging has begun.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "running merge command: " + base + " + [\"" + base + "\"] => " + other);
  EXPECT_EQ(messages[1], "failed to run command: refusing to save the merged policy to \"" + other +
                             "\": the output must be " + kScene);
}

}  // namespace
