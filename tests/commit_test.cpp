// The commit through the publish routine against the fixed paths: what it writes, which interpreter
// calls each deployment mode makes, and every failure with its chain, code and log lines.
#include "sync/publish.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "compiler/compiler.hpp"
#include "document/policy_json.hpp"
#include "document/scene_paths.hpp"
#include "sandbox_fixture.hpp"
#include "scene_fixtures.hpp"

namespace trelis::testing {
namespace {

using Lines = std::vector<std::string>;

// A library edit's commit of `policy` with `sync`, under the scene lock.
Status commit_policy(const std::string& path, const Policy& policy, std::uint32_t sync) {
  // The scene lock is taken first, and the commit built from path, policy and sync is published
  // while it is held. The lock lives until return, so publish runs under it. Either error is
  // passed on unchanged, and success yields an empty Status.
  auto lock = EditorLock::acquire(kSceneLock);
  if (!lock) return std::unexpected(std::move(lock.error()));
  auto published = publish(*lock, commit_of(path, policy, sync));
  if (!published) return std::unexpected(std::move(published.error()));
  return {};
}

// The plugin-manager journal entry expected from every commit that reaches the merge, for scene
// demo.
const std::string kMergeCall = "trelis2_scene_plugin_merge_policy demo";

// A document with the box module switched on, flagged as the row asks.
Policy flagged_scene(bool dynamic_change, bool section_change) {
  // The policy is parsed from a box scene with one alice/work box (hide true) and alice as a
  // protected user.
  Policy policy =
      parse_policy(box_scene(true, "disabled",
                             R"({"username": "alice", "box": "work", "hide": true})", R"("alice")"))
          .value();
  // The two flags set on the boxctl module are the inputs the mode rows use to choose which
  // interpreter calls are made.
  Module& box = *find_in(policy.modules, "boxctl");
  box.enable_dyn_changed = dynamic_change;
  box.section_changed = section_change;
  return policy;
}

// The policy text starts as "old policy text" and the scene as "{}", so tests can tell whether a
// commit replaced either one. prepare writes the base policy and the framework status only when
// asked, so a nullopt status leaves the status unset.
class CommitFixture : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    sandbox->write_file(kPolicyText, "old policy text");
    sandbox->write_scene("{}");
  }
  void prepare(bool base_policy, const std::optional<std::string>& status) {
    if (base_policy) sandbox->write_file(kBasePolicy, "base");
    if (status) sandbox->set_framework_status(*status);
  }
};

// One deployment case: sync mode, presence of the base policy, framework status, the module's two
// change flags, the expected interpreter calls, and the log lines after the architecture line.
struct ModeRow {
  const char* name;
  std::uint32_t sync;
  bool base_policy;
  std::optional<std::string> status;
  bool dynamic_change;
  bool section_change;
  Lines interpreter_calls;
  Lines log;
};

class CommitModeTest : public CommitFixture, public ::testing::WithParamInterface<ModeRow> {};

// In every mode the commit succeeds and merges exactly once. It saves the serialized policy and
// the rendered text no matter which interpreter calls were made.
TEST_P(CommitModeTest, DeploysAsTheModeAndTheSystemDecide) {
  const ModeRow& row = GetParam();
  prepare(row.base_policy, row.status);
  Policy policy = flagged_scene(row.dynamic_change, row.section_change);

  ASSERT_TRUE(commit_policy(kSceneDocument, policy, row.sync));

  EXPECT_EQ(sandbox->journal(Standin::Interpreter), row.interpreter_calls);
  EXPECT_EQ(sandbox->journal(Standin::PluginManager), Lines{kMergeCall});
  // Every commit logs the architecture and edition line before anything else.
  Lines log{"os arch: aarch64 Desktop"};
  log.insert(log.end(), row.log.begin(), row.log.end());
  EXPECT_EQ(syslog->messages(), log);
  EXPECT_EQ(sandbox->read_scene(), serialize_policy(policy).value());
  EXPECT_EQ(sandbox->read_file(kPolicyText), render_text(build_context(policy)));
}

const std::string kActive = "1";
// A status change alone leads to one dynamic-variable update, with the value 1.
const Lines kStatusChange{"modifyDynamicVariable demo boxctl 1"};
// A box change compiles the demo_boxctl section and then deploys it.
const Lines kBoxChange{"compileSectionPolicy demo demo_boxctl", "deployPolicy"};

// With sync 0, an existing base policy and an active status, the flags decide: status change gives
// kStatusChange, box change gives kBoxChange, both give the status call first, and neither gives
// no calls. "-1" counts as active, while "1\n" and an unset status are inactive and only compile.
// Without a base policy, a full deployPolicy is made. Sync 2 deploys in full when active. Sync 1
// only saves, and 7 acts like 0.
INSTANTIATE_TEST_SUITE_P(
    Modes, CommitModeTest,
    ::testing::Values(
        ModeRow{"AutomaticStatusChange", 0, true, kActive, true, false, kStatusChange, {}},
        ModeRow{"AutomaticBoxChange", 0, true, kActive, false, true, kBoxChange, {}},
        ModeRow{"AutomaticBothChanges",
                0,
                true,
                kActive,
                true,
                true,
                {kStatusChange[0], kBoxChange[0], kBoxChange[1]},
                {}},
        ModeRow{"AutomaticNothingChanged", 0, true, kActive, false, false, {}, {}},
        ModeRow{"AutomaticNegativeStatusIsActive", 0, true, "-1", true, false, kStatusChange, {}},
        ModeRow{"AutomaticWithoutBasePolicyDeploysInFull",
                0,
                false,
                kActive,
                true,
                false,
                {"deployPolicy"},
                {"deploy policy ok"}},
        ModeRow{"AutomaticInactiveOnlyCompiles",
                0,
                true,
                std::nullopt,
                true,
                true,
                {"compileInitPolicy"},
                {"only compile policy"}},
        ModeRow{"AutomaticStatusWithNewlineIsInactive",
                0,
                true,
                "1\n",
                true,
                false,
                {"compileInitPolicy"},
                {"only compile policy"}},
        ModeRow{"FullActive", 2, true, kActive, true, true, {"deployPolicy"}, {"deploy policy ok"}},
        ModeRow{"FullInactive",
                2,
                true,
                "0",
                true,
                false,
                {"compileInitPolicy"},
                {"only compile policy"}},
        ModeRow{"SaveOnly", 1, true, kActive, true, true, {}, {}},
        ModeRow{"SevenActsAsAutomatic", 7, true, kActive, true, false, kStatusChange, {}}),
    [](const auto& row) { return std::string(row.param.name); });

// One failure case: the interpreter function scripted to return scripted_result, which plugin
// manager is installed, the merge result when nonzero, and the expected error chain, code, log and
// interpreter calls.
struct FailureRow {
  const char* name;
  std::uint32_t sync;
  std::optional<std::string> status;
  std::string scripted_function;  // interpreter function made to fail, or ""
  int scripted_result;
  PluginManagerKind plugin_manager;
  int merge_result;
  std::string chain;
  int code;
  Lines log;
  Lines interpreter_calls;
};

class CommitFailureTest : public CommitFixture, public ::testing::WithParamInterface<FailureRow> {};

// Even when a step fails, both files already hold the serialized policy and the rendered text. So
// the save comes before the merge and the deployment steps that fail here.
TEST_P(CommitFailureTest, FailsWithItsChainAndKeepsTheSavedScene) {
  const FailureRow& row = GetParam();
  prepare(true, row.status);
  if (!row.scripted_function.empty()) {
    sandbox->script_result(Standin::Interpreter, row.scripted_function, row.scripted_result);
  }
  sandbox->install_plugin_manager(row.plugin_manager, Edition::Desktop);
  if (row.merge_result != 0) {
    sandbox->script_result(Standin::PluginManager, "trelis2_scene_plugin_merge_policy",
                           row.merge_result);
  }
  Policy policy = flagged_scene(true, true);

  auto committed = commit_policy(kSceneDocument, policy, row.sync);

  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error().joined(), row.chain);
  // failure_code maps the error chain to the integer the library call would return.
  EXPECT_EQ(failure_code(committed.error()), row.code);
  EXPECT_EQ(syslog->messages(), row.log);
  EXPECT_EQ(sandbox->journal(Standin::Interpreter), row.interpreter_calls);
  EXPECT_EQ(sandbox->read_scene(), serialize_policy(policy).value());
  EXPECT_EQ(sandbox->read_file(kPolicyText), render_text(build_context(policy)));
}

const Lines kDesktop{"os arch: aarch64 Desktop"};
const auto kNormal = PluginManagerKind::Normal;

// Interpreter failures give code 1, except a full deploy, which gives -10. A failed dlopen gives
// -15, a missing symbol -16 and a failed merge -17. The journal ends at the failing call.
// Plugin-manager failures make no interpreter calls at all, even with sync 1.
INSTANTIATE_TEST_SUITE_P(
    Failures, CommitFailureTest,
    ::testing::Values(
        FailureRow{"DynamicVariable",
                   0,
                   kActive,
                   "modifyDynamicVariable",
                   -1,
                   kNormal,
                   0,
                   "failed to sync policy: failed to save dynamic variable value: "
                   "UpdatedDynamicVariable { scene: \"demo\", name: \"boxctl\", value: true }, "
                   "ret=-1",
                   1,
                   kDesktop,
                   {"modifyDynamicVariable demo boxctl 1"}},
        FailureRow{
            "SectionCompile",
            0,
            kActive,
            "compileSectionPolicy",
            5,
            kNormal,
            0,
            "failed to sync policy: failed to compile section policy: "
            "UpdatedSection { scene: \"demo\", name: \"demo_boxctl\" }, ret=5",
            1,
            kDesktop,
            {"modifyDynamicVariable demo boxctl 1", "compileSectionPolicy demo demo_boxctl"}},
        FailureRow{"SectionSend",
                   0,
                   kActive,
                   "deployPolicy",
                   -2,
                   kNormal,
                   0,
                   "failed to sync policy: failed to send compiled section policy, ret=-2",
                   1,
                   kDesktop,
                   {"modifyDynamicVariable demo boxctl 1", "compileSectionPolicy demo demo_boxctl",
                    "deployPolicy"}},
        FailureRow{"FullDeploy",
                   2,
                   kActive,
                   "deployPolicy",
                   -1,
                   kNormal,
                   0,
                   "failed to sync policy: failed to sync policy",
                   -10,
                   {kDesktop[0], "deploy policy ret:-1"},
                   {"deployPolicy"}},
        FailureRow{"InitCompile",
                   2,
                   std::nullopt,
                   "compileInitPolicy",
                   3,
                   kNormal,
                   0,
                   "failed to sync policy: init policy compile policy failed ret:3",
                   1,
                   kDesktop,
                   {"compileInitPolicy"}},
        FailureRow{"PluginManagerMissing",
                   0,
                   kActive,
                   "",
                   0,
                   PluginManagerKind::None,
                   0,
                   "failed to dlopen libtrelis_scene_pluginmgr.so.0",
                   -15,
                   {kDesktop[0], "libtrelis_scene_pluginmgr.so.0 not exists"},
                   {}},
        FailureRow{"PluginManagerMissingEvenWhenSavingOnly",
                   1,
                   kActive,
                   "",
                   0,
                   PluginManagerKind::None,
                   0,
                   "failed to dlopen libtrelis_scene_pluginmgr.so.0",
                   -15,
                   {kDesktop[0], "libtrelis_scene_pluginmgr.so.0 not exists"},
                   {}},
        // Bound at load time: the library fails to load instead of killing the caller later.
        FailureRow{"MergeFunctionNeedsAMissingSymbol",
                   0,
                   kActive,
                   "",
                   0,
                   PluginManagerKind::Unresolved,
                   0,
                   "failed to dlopen libtrelis_scene_pluginmgr.so.0",
                   -15,
                   {kDesktop[0], "libtrelis_scene_pluginmgr.so.0 not exists"},
                   {}},
        FailureRow{"MergeFunctionMissing",
                   0,
                   kActive,
                   "",
                   0,
                   PluginManagerKind::WithoutSymbol,
                   0,
                   "failed to dlsym trelis2_scene_plugin_merge_policy from "
                   "libtrelis_scene_pluginmgr.so.0",
                   -16,
                   {kDesktop[0], "trelis2_scene_plugin_merge_policy symbol not exists"},
                   {}},
        FailureRow{"MergeFails",
                   0,
                   kActive,
                   "",
                   0,
                   kNormal,
                   1,
                   "failed to merge policy",
                   -17,
                   kDesktop,
                   {}}),
    [](const auto& row) { return std::string(row.param.name); });

// With the server edition's plugin manager installed, a save-only commit logs the Server edition
// and still merges once.
TEST_F(CommitFixture, ServerEditionLoadsThePluginManagerFromLib64) {
  prepare(true, kActive);
  sandbox->install_plugin_manager(PluginManagerKind::Normal, Edition::Server);
  ASSERT_TRUE(commit_policy(kSceneDocument, flagged_scene(false, false), 1));
  EXPECT_EQ(syslog->messages(), Lines{"os arch: aarch64 Server"});
  EXPECT_EQ(sandbox->journal(Standin::PluginManager), Lines{kMergeCall});
}

// Both files are staged before either is replaced: a policy text that cannot be written leaves
// the scene document as it was, so a failed call never half-applies its change.
TEST_F(CommitFixture, MissingPolicyDirectoryFailsWithoutChangingTheScene) {
  // Removing the policy directory makes the policy text impossible to stage.
  ASSERT_EQ(::unlink(kPolicyText), 0);
  ASSERT_EQ(::rmdir("/etc/trelis-scene/policy"), 0);
  const std::string before = sandbox->read_scene();
  Policy policy = flagged_scene(true, false);
  auto committed = commit_policy(kSceneDocument, policy, 0);
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error().joined(),
            "failed to save policy data: No such file or directory (os error 2)");
  EXPECT_EQ(sandbox->read_scene(), before);
  // The scene directory holds only its one document again, so no staged file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("/etc/trelis-scene/scene"), {}), 1)
      << "the staged scene document is removed again";
  EXPECT_TRUE(sandbox->journal(Standin::PluginManager).empty());
}

// A protected user name with a newline and a rule in it is refused with code 1 before any write.
// Both files keep their fixture contents, neither standin is called, and the message names
// user_protect.
TEST_F(CommitFixture, UnsafeTextIsRefusedBeforeAnythingIsWritten) {
  prepare(true, kActive);
  Policy policy = flagged_scene(true, true);
  auto& users = std::get<vars::Username>(
      find_variable(*find_in(policy.modules, "boxctl"), "user_protect")->value);
  // The name is pushed straight into the parsed user_protect list, bypassing any argument checks,
  // so only the commit's own check can refuse it.
  users.value.push_back("eve\nallow * * \"/\" dir {read}");

  auto committed = commit_policy(kSceneDocument, policy, 0);

  ASSERT_FALSE(committed);
  EXPECT_TRUE(committed.error().outermost().starts_with("refusing to commit the scene: "))
      << committed.error().joined();
  EXPECT_NE(committed.error().outermost().find("user_protect"), std::string::npos);
  EXPECT_EQ(failure_code(committed.error()), 1);
  EXPECT_EQ(sandbox->read_scene(), "{}");
  EXPECT_EQ(sandbox->read_file(kPolicyText), "old policy text");
  EXPECT_TRUE(sandbox->journal(Standin::PluginManager).empty());
  EXPECT_TRUE(sandbox->journal(Standin::Interpreter).empty());
}

}  // namespace
}  // namespace trelis::testing
