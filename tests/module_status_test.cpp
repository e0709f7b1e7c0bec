// Switching the box module and reading its status through the built library.
#include <filesystem>

#include <gtest/gtest.h>

#include "document/policy_json.hpp"
#include "sandbox_fixture.hpp"
#include "scene_fixtures.hpp"

namespace trelis::testing {
namespace {

using Lines = std::vector<std::string>;

// Exercises set_module_status, get_module_status and get_module_status_from_conf through the
// fixture's call helper, which returns the operation's result code. SetUp empties the policy text
// file before each test. box_module re-parses the scene from disk on every call and returns a
// reference into scene_, so a reference stays valid only until the next call. Tests check the box
// module's fields after each write, the interpreter and plug-in manager journals for side effects,
// and syslog for failure messages. The kernel-aware query depends on the framework status file,
// while the configured query reads only the scene.
class ModuleStatusTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    // The policy text file starts empty in every test, so its content does not carry over between
    // tests.
    sandbox->write_file(kPolicyText, "");
  }
  const Module& box_module() {
    // Re-parsed on each call, so the fields reflect what the library last wrote to disk rather
    // than an earlier read.
    scene_ = parse_policy(sandbox->read_scene()).value();
    return *find_in(scene_.modules, "boxctl");
  }
  Policy scene_;
};

TEST_F(ModuleStatusTest, EachStatusIsWrittenAndReadBack) {
  struct Row {
    int status;
    bool enabled;
    Interactive interactive;
    int read_back;
  };
  // Rows run in order on one scene. Status 3 stores enabled with Notice but reads back as 1, the
  // same value an enabled Disabled module gives.
  const Row rows[] = {
      {0, false, Interactive::Disabled, 0},
      {1, true, Interactive::Disabled, 1},
      {2, true, Interactive::Authorize, 2},
      {3, true, Interactive::Notice, 1},
  };
  sandbox->write_scene(box_scene(true, "authorize"));
  for (const Row& row : rows) {
    SCOPED_TRACE("status " + std::to_string(row.status));
    EXPECT_EQ(call({"--sync", "1", "set_module_status", std::to_string(row.status)}), 0);
    EXPECT_EQ(box_module().enabled, row.enabled);
    EXPECT_EQ(box_module().interactive, row.interactive);
    EXPECT_EQ(call({"get_module_status_from_conf"}), row.read_back);
  }
}

TEST_F(ModuleStatusTest, SwitchingOnWithAnActiveFrameworkSetsOneDynamicVariable) {
  sandbox->write_scene(box_scene(false));
  sandbox->write_file(kBasePolicy, "base");
  sandbox->set_framework_status("1");
  // The framework is active ("1") and no --sync is given, so the change reaches the interpreter as
  // one modifyDynamicVariable entry.
  EXPECT_EQ(call({"set_module_status", "1"}), 0);
  EXPECT_EQ(sandbox->journal(Standin::Interpreter), Lines{"modifyDynamicVariable demo boxctl 1"});
  // The same status again still commits.
  EXPECT_EQ(call({"set_module_status", "1"}), 0);
  // A second journal entry shows that an unchanged status is not skipped.
  EXPECT_EQ(sandbox->journal(Standin::Interpreter).size(), 2u);
  EXPECT_EQ(call({"get_module_status"}), 1);
}

TEST_F(ModuleStatusTest, InvalidStatusLeavesTheSceneByteForByte) {
  const std::string scene = box_scene(true, "notice");
  sandbox->write_scene(scene);
  // 4 and 255 lie above the accepted 0 to 3, and -1 lies below it. Each must return 1, log "status
  // invalid" and leave the scene untouched.
  for (const char* status : {"4", "255", "-1"}) {
    SCOPED_TRACE(status);
    EXPECT_EQ(call({"set_module_status", status}), 1);
    EXPECT_EQ(syslog->messages().back(), "status invalid");
    EXPECT_EQ(sandbox->read_scene(), scene);
  }
  EXPECT_TRUE(sandbox->journal(Standin::PluginManager).empty());
}

TEST_F(ModuleStatusTest, FailuresBeforeTheCommitChangeNothing) {
  struct Row {
    const char* name;
    std::optional<std::string> scene;
    Lines args;
    int code;
    std::string log;
  };
  // Codes differ by cause: a missing module or scene gives 1, a null addon gives -1.
  const Row rows[] = {
      {"no box module",
       scene_without_box_module(),
       {"set_module_status", "1"},
       1,
       "error when get module "},
      {"missing scene",
       std::nullopt,
       {"set_module_status", "1"},
       1,
       "failed to read plugin policy json from file /etc/trelis-scene/scene/qel_boxctl.json: No "
       "such file or directory (os error 2)"},
      {"null addon",
       box_scene(),
       {"--null-addon", "set_module_status", "1"},
       -1,
       "invalid addon info: null pointer"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A row without a scene deletes the file so the library takes the missing-file path. The next
    // row writes its own scene.
    if (row.scene) {
      sandbox->write_scene(*row.scene);
    } else {
      std::filesystem::remove(kSceneDocument);
    }
    EXPECT_EQ(call(row.args), row.code);
    EXPECT_EQ(syslog->messages().back(), row.log);
    // Only rows that wrote a scene have one to compare.
    if (row.scene) {
      EXPECT_EQ(sandbox->read_scene(), *row.scene);
    }
  }
  EXPECT_TRUE(sandbox->journal(Standin::PluginManager).empty());
}

TEST_F(ModuleStatusTest, ConfiguredStatusQueryFailuresAnswerMinus100) {
  struct Row {
    const char* name;
    std::optional<std::string> scene;
    std::string log_start;
  };
  const Row rows[] = {
      {"missing scene", std::nullopt,
       "failed to read plugin policy json from file /etc/trelis-scene/scene/qel_boxctl.json: No "
       "such file or directory (os error 2)"},
      {"invalid json", "{\"scene\": ", "when deserializing loaded json bytes to policy: "},
      {"no box module", scene_without_box_module(), "get module failed"},
  };
  // Framework status "1" makes get_module_status read the scene instead of answering 0 early, so
  // both queries reach the same failure.
  sandbox->set_framework_status("1");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.scene) sandbox->write_scene(*row.scene);
    EXPECT_EQ(call({"get_module_status_from_conf"}), -100);
    EXPECT_EQ(call({"get_module_status"}), -100);
    Lines log = syslog->messages();
    // Two calls per row give exactly two log lines, and both must start with the row's cause.
    ASSERT_EQ(log.size(), 2u);
    for (const auto& line : log) EXPECT_TRUE(line.starts_with(row.log_start)) << line;
    syslog.emplace();  // a fresh catcher for the next row
  }
}

TEST_F(ModuleStatusTest, KernelAwareQueryFollowsTheFramework) {
  sandbox->write_scene(box_scene(true, "authorize"));
  EXPECT_EQ(call({"get_module_status"}), 0) << "no status file: not active";
  sandbox->set_framework_status("0");
  // Status "0" forces 0 from the kernel-aware query, while the configured query still reports the
  // scene's 2. Only "1" lets the kernel-aware query pass the scene's value through.
  EXPECT_EQ(call({"get_module_status"}), 0);
  EXPECT_EQ(call({"get_module_status_from_conf"}), 2);
  sandbox->set_framework_status("1");
  EXPECT_EQ(call({"get_module_status"}), 2);
  EXPECT_TRUE(syslog->messages().empty());
}

TEST_F(ModuleStatusTest, InactiveFrameworkAnswersZeroWithoutReadingTheScene) {
  sandbox->set_framework_status("0");
  // No scene was written, yet nothing is logged, because the inactive framework answers before the
  // scene is read.
  EXPECT_EQ(call({"get_module_status"}), 0);
  EXPECT_TRUE(syslog->messages().empty());
}

}  // namespace
}  // namespace trelis::testing
