// The program's sync: compiles the scene document on disk and deploys it or only compiles it.
#include <filesystem>

#include <gtest/gtest.h>

#include "compiler/compiler.hpp"
#include "document/policy_json.hpp"
#include "sandbox_fixture.hpp"
#include "scene_fixtures.hpp"

namespace trelis::testing {
namespace {

using Lines = std::vector<std::string>;

// Each test starts with the policy text holding a known marker, so a run can be seen to have
// rewritten that file or left it alone; sync() builds the command line and compiled() gives the
// text a run should write.
class HalvoSync : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    // "old policy text" is never what compilation produces, so reading it back after a run shows
    // that the run stopped before writing the policy text; the document-failure test relies on
    // this.
    sandbox->write_file(kPolicyText, "old policy text");
  }
  // Prepends the tool's path to the arguments; with none given it runs "sync all", so sync() and
  // sync({"sync", "all"}) are the same run.
  RunResult sync(const Lines& args = {"sync", "all"}) {
    Lines argv{kHalvoTool};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
  }
  // Builds the expected policy text with the same library steps in the test's own process: parse
  // the scene, build its context, render it. Results are compared byte for byte, so any difference
  // in formatting fails.
  std::string compiled(const std::string& scene) {
    return render_text(build_context(parse_policy(scene).value()));
  }
};

// With no scene document the run exits 0, prints nothing, logs nothing (not even the architecture
// line other runs log first) and calls neither the plugin manager nor the interpreter.
TEST_F(HalvoSync, WithoutASceneDocumentDoesNothing) {
  RunResult result = sync();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out + result.err, "");
  EXPECT_TRUE(syslog->messages().empty());
  EXPECT_TRUE(sandbox->journal(Standin::PluginManager).empty());
  EXPECT_TRUE(sandbox->journal(Standin::Interpreter).empty());
}

// One deploy case: the arguments after the tool's path, the framework status text (nullopt means
// no status file), the calls the interpreter must have received, and the log line expected after
// the architecture line.
struct DeployRow {
  const char* name;
  Lines args;
  std::optional<std::string> status;
  Lines interpreter_calls;
  std::string last_log;
};

class HalvoSyncDeploy : public HalvoSync, public ::testing::WithParamInterface<DeployRow> {};

TEST_P(HalvoSyncDeploy, CompilesTheSceneAndDeploysByFrameworkStatus) {
  const DeployRow& row = GetParam();
  const std::string scene = box_scene(true, "disabled", box("alice", "work", true), R"("bob")");
  sandbox->write_scene(scene);
  // A second document at another path lets the "path" and "-p" rows show that the path given on
  // the command line is not read; the scene document at its fixed place is what gets compiled.
  sandbox->write_file("/etc/other.json", "not the scene");
  // The status picks the deployment: in these rows "1" and "-3" lead to deployPolicy, while "1\n"
  // and a missing status lead to compileInitPolicy.
  sandbox->set_framework_status(row.status);

  RunResult result = sync(row.args);

  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out + result.err, "");
  // The policy text is rewritten in every row, whatever the status, and equals the in-process
  // compilation of the scene.
  EXPECT_EQ(sandbox->read_file(kPolicyText), compiled(scene));
  EXPECT_EQ(sandbox->read_scene(), scene) << "sync never writes the scene";
  // The merge through the plugin manager happens exactly once in every row, active framework or
  // not.
  EXPECT_EQ(sandbox->journal(Standin::PluginManager),
            Lines{"trelis2_scene_plugin_merge_policy qel_defender"});
  EXPECT_EQ(sandbox->journal(Standin::Interpreter), row.interpreter_calls);
  // The architecture line always comes first; the second line tells which interpreter call ran and
  // that it succeeded.
  EXPECT_EQ(syslog->messages(), (Lines{"os arch: aarch64 Desktop", row.last_log}));
}

// The last argument names each instance after its row, so a failing case reports as
// Modes/HalvoSyncDeploy.CompilesTheSceneAndDeploysByFrameworkStatus/Active rather than by its
// index.
INSTANTIATE_TEST_SUITE_P(
    Modes, HalvoSyncDeploy,
    ::testing::Values(
        DeployRow{"Active", {"sync", "all"}, "1", {"deployPolicy"}, "deploy policy ok"},
        DeployRow{"ActiveShortFlag", {"sync", "-a"}, "-3", {"deployPolicy"}, "deploy policy ok"},
        DeployRow{"OtherPathIsNotUsed",
                  {"sync", "path", "/etc/other.json"},
                  "1",
                  {"deployPolicy"},
                  "deploy policy ok"},
        DeployRow{"StatusWithNewlineIsInactive",
                  {"sync", "all"},
                  "1\n",
                  {"compileInitPolicy"},
                  "only compile policy"},
        DeployRow{"NoStatusFile",
                  {"sync", "-p", "/x"},
                  std::nullopt,
                  {"compileInitPolicy"},
                  "only compile policy"}),
    [](const auto& row) { return std::string(row.param.name); });

// With --verbose, a line says what became of the policy text and one which deployment ran; a
// failed sync prints none.
TEST_F(HalvoSync, VerboseSaysWhatWasDone) {
  struct Row {  // NOLINT(clang-analyzer-optin.performance.Padding): a test table, read in order
    const char* name;
    Lines args;
    bool scene;
    std::optional<std::string> status;
    std::optional<int> deploy_result;  // what deployPolicy answers, when scripted
    int exit_code;
    std::string out;
  };
  // Rows run in order against the same files: the first writes the compiled text over the marker
  // and says "changed"; the second compiles the same scene again, finds the text equal and says
  // "unchanged". Reordering the rows would change these lines.
  const Row rows[] = {
      {"deployed",
       {"sync", "all", "-v"},
       true,
       "1",
       std::nullopt,
       0,
       "changed /etc/trelis-scene/policy/qel_boxctl.policy\nsync: deployed the policy in full\n"},
      {"compiled only",
       {"sync", "--verbose", "-p", "/x"},
       true,
       std::nullopt,
       std::nullopt,
       0,
       "unchanged /etc/trelis-scene/policy/qel_boxctl.policy\nsync: compiled the policy for the "
       "next start: the framework is not active\n"},
      {"no scene document",
       {"sync", "-a", "--verbose"},
       false,
       "1",
       std::nullopt,
       0,
       "sync: nothing to do: there is no scene document /etc/trelis-scene/scene/qel_boxctl.json\n"},
      {"failed", {"sync", "-v", "all"}, true, "1", -1, 1, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.scene) {
      // Written again in each row that needs it, since the "no scene document" row removes it
      // before the failing row runs.
      sandbox->write_scene(box_scene());
    } else {
      std::filesystem::remove(kSceneDocument);
    }
    // Set in every row: nullopt removes the status, so the second row only compiles.
    sandbox->set_framework_status(row.status);
    // Every row scripts deployPolicy, with 0 when the row gives no result, so a -1 scripted for
    // one row cannot carry over into a row run after it.
    sandbox->script_result(Standin::Interpreter, "deployPolicy", row.deploy_result.value_or(0));
    RunResult result = sync(row.args);
    EXPECT_EQ(result.exit_code, row.exit_code) << result.err;
    EXPECT_EQ(result.out, row.out);
  }
}

// A failed system call is reported by the chain's texts alone, as callers and logs know them;
// with --verbose a line names the call and its path.
TEST_F(HalvoSync, VerboseNamesTheFailedCallAndItsPath) {
  sandbox->write_scene(box_scene());
  // Without the policy directory, writing the policy text fails at its first system call, which
  // the verbose line names as fstatat on that directory.
  std::filesystem::remove_all("/etc/trelis-scene/policy");
  const std::string chain = "No such file or directory (os error 2)\n";
  RunResult plain = sync({"sync", "all"});
  EXPECT_EQ(plain.exit_code, 1);
  EXPECT_EQ(plain.err, chain);
  RunResult verbose = sync({"sync", "-v", "all"});
  EXPECT_EQ(verbose.exit_code, 1);
  // The verbose line follows the chain, indented by two spaces; standard output stays empty even
  // with -v.
  EXPECT_EQ(verbose.err,
            chain + "  fstatat /etc/trelis-scene/policy: No such file or directory (os error 2)\n");
  EXPECT_EQ(verbose.out, "");
}

// The chain is the specified one, in the log as on standard error, where a line beside it names
// the interpreter's call and what it returned.
TEST_F(HalvoSync, InterpreterFailuresAreReported) {
  // With no status the framework counts as inactive, so compileInitPolicy is the call that fails;
  // with "1" it is deployPolicy. The scripted result is echoed in both the log and standard error.
  struct Row {
    const char* name;
    std::optional<std::string> status;
    const char* function;
    int result;
    Lines log;
    std::string err;
  };
  const Row rows[] = {
      {"init compile",
       std::nullopt,
       "compileInitPolicy",
       3,
       {"os arch: aarch64 Desktop", "init policy compile policy failed ret:3",
        "failed to run command: failed to compile policy"},
       "failed to compile policy\nsync: compileInitPolicy returned 3\n"},
      {"deploy",
       "1",
       "deployPolicy",
       -1,
       {"os arch: aarch64 Desktop", "deploy policy ret:-1",
        "failed to run command: failed to sync policy"},
       "failed to sync policy\nsync: deployPolicy returned -1\n"},
  };
  sandbox->write_scene(box_scene());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh log per row, so each row's expectations see only its own records.
    syslog.emplace();
    sandbox->set_framework_status(row.status);
    sandbox->script_result(Standin::Interpreter, row.function, row.result);
    RunResult result = sync();
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(syslog->messages(), row.log);
    // Records and messages match in count, so the last record is the "failed to run command" line
    // whose level is checked next.
    ASSERT_EQ(syslog->records().size(), row.log.size());
    // "<43>" is the syslog priority: facility 5 times 8 plus severity 3, the error level.
    EXPECT_TRUE(syslog->records().back().bytes.starts_with("<43>")) << "reported at level Error";
  }
}

// A scene document that cannot be read fails with the system's or the reader's error alone, in
// the log record as on standard error, where a line of its own then names the document; one that
// holds unsafe text is refused.
TEST_F(HalvoSync, DocumentsThatCannotBeCompiledLeaveThePolicyTextAlone) {
  struct Row {
    const char* name;
    std::optional<std::string> scene;  // a directory in its place when absent
    std::string chain;                 // the chain's texts joined
    std::string record;                // the report rendering after "failed to run command: "
    bool named;                        // standard error names the scene document after the chain
  };
  // The refusal quotes the value with its line break written as \n, so the offending text stays on
  // one line.
  const std::string refusal =
      R"(refusing to compile the scene: module "boxctl": variable "user_protect": value )"
      R"("bob\nallow * * \"/\" dir {read}" holds a line break)";
  // In every row except the unsafe text, standard error has the chain and then a line naming the
  // document; the refusal already names module and variable, so no such line follows it.
  const Row rows[] = {
      {"not json", "{\"scene\": ", "Invalid value. at line 1 column 10",
       "Invalid value. at line 1 column 10", true},
      {"not a document", "{}", "missing field `scene` at line 1 column 2",
       "missing field `scene` at line 1 column 2", true},
      {"not a file", std::nullopt, "Is a directory (os error 21)", "Is a directory (os error 21)",
       true},
      {"unsafe text", box_scene(true, "disabled", "", R"("bob\nallow * * \"/\" dir {read}")"),
       refusal, refusal, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    syslog.emplace();
    // remove_all rather than remove, since the "not a file" row leaves a directory at the
    // document's path.
    std::filesystem::remove_all(kSceneDocument);
    if (row.scene) {
      sandbox->write_scene(*row.scene);
    } else {
      std::filesystem::create_directory(kSceneDocument);
    }
    RunResult result = sync();
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(
        result.err,
        row.chain + "\n" +
            (row.named ? "sync: the scene document is " + std::string(kSceneDocument) + "\n" : ""));
    // The log holds only the failure record, with no architecture line, so a document that cannot
    // be compiled is rejected before the step that logs the architecture.
    EXPECT_EQ(syslog->messages(), Lines{"failed to run command: " + row.record});
    ASSERT_EQ(syslog->records().size(), 1u);
    EXPECT_TRUE(syslog->records().back().bytes.starts_with("<43>")) << "reported at level Error";
    // The marker survives every row: nothing is written when the document cannot be compiled.
    EXPECT_EQ(sandbox->read_file(kPolicyText), "old policy text");
  }
  // Across all four rows neither the plugin manager nor the interpreter was called.
  EXPECT_TRUE(sandbox->journal(Standin::PluginManager).empty());
  EXPECT_TRUE(sandbox->journal(Standin::Interpreter).empty());
}

// Names that the library refuses are compiled as they are stored (check is where they are
// reported).
TEST_F(HalvoSync, CompilesTheNamesItIsGiven) {
  const std::string scene = scene_with_bad_names();
  sandbox->write_scene(scene);
  sandbox->set_framework_status("1");
  RunResult result = sync();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out + result.err, "");
  const std::string text = sandbox->read_file(kPolicyText);
  EXPECT_EQ(text, compiled(scene));
  // The ".." segments and the double slash appear in the text exactly as stored; compilation
  // neither normalizes nor rejects them.
  EXPECT_NE(text.find("\"/home/../../etc/.box/\" dir {show}"), std::string::npos);
  EXPECT_NE(text.find("\"/home//.box\" dir {read, write, unlink, rmdir, rename}"),
            std::string::npos);
  // With status "1" these names still reach deployPolicy.
  EXPECT_EQ(sandbox->journal(Standin::Interpreter), Lines{"deployPolicy"});
}

TEST_F(HalvoSync, MergeFailureStopsBeforeDeployment) {
  sandbox->write_scene(box_scene());
  sandbox->set_framework_status("1");
  // With no plugin manager library installed, the merge fails at dlopen; the edition shows in the
  // architecture line as Server.
  sandbox->install_plugin_manager(PluginManagerKind::None, Edition::Server);
  RunResult result = sync();
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "failed to dlopen libtrelis_scene_pluginmgr.so.0\n");
  EXPECT_EQ(syslog->messages(),
            (Lines{"os arch: aarch64 Server", "libtrelis_scene_pluginmgr.so.0 not exists",
                   "failed to run command: failed to dlopen libtrelis_scene_pluginmgr.so.0"}));
  // The policy text already matches the compiled scene, so compiling and writing come before the
  // merge, and the merge failure only stops deployment.
  EXPECT_EQ(sandbox->read_file(kPolicyText), compiled(box_scene()));
  EXPECT_TRUE(sandbox->journal(Standin::Interpreter).empty());
}

}  // namespace
}  // namespace trelis::testing
