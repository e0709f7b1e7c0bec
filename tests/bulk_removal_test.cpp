// Removing boxes and protected users wholesale or per user, through the built library.
#include <gtest/gtest.h>

#include "sandbox_fixture.hpp"
#include "scene_fixtures.hpp"

namespace trelis::testing {
namespace {

using Lines = std::vector<std::string>;

// Every test starts from an empty policy text. kBoxes is the starting box_list: two boxes for
// user1 with different hide flags, and one for user2 between them.
class BulkRemovalTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    sandbox->write_file(kPolicyText, "");
  }
  const std::string kBoxes =
      box("user1", "a", true) + "," + box("user2", "b", false) + "," + box("user1", "c", false);
};

// Every call answers 0. remove_all_box empties only box_list, remove_all_user_protect empties only
// user_protect, and remove_all_policy empties both. The per-user forms drop only that user's
// entries, and only from the lists the matching wholesale call clears. An unknown user changes
// nothing and still succeeds.
TEST_F(BulkRemovalTest, EachRemovalLeavesWhatItShould) {
  struct Row {
    Lines args;
    std::vector<BoxItem> boxes;
    Lines users;
  };
  const Row rows[] = {
      {{"remove_all_box"}, {}, {"user1", "user2"}},
      {{"remove_all_box_for_user", "user1"}, {{"user2", "b", false}}, {"user1", "user2"}},
      {{"remove_all_box_for_user", "nobody"},
       {{"user1", "a", true}, {"user2", "b", false}, {"user1", "c", false}},
       {"user1", "user2"}},
      {{"remove_all_user_protect"},
       {{"user1", "a", true}, {"user2", "b", false}, {"user1", "c", false}},
       {}},
      {{"remove_all_policy"}, {}, {}},
      {{"remove_all_policy_for_user", "user1"}, {{"user2", "b", false}}, {"user2"}},
      {{"remove_all_policy_for_user", "user3"},
       {{"user1", "a", true}, {"user2", "b", false}, {"user1", "c", false}},
       {"user1", "user2"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0] + (row.args.size() > 1 ? " " + row.args[1] : ""));
    // The scene is rewritten for each row, so every row starts from the same three boxes and two
    // users rather than from the previous row's result.
    sandbox->write_scene(box_scene(true, "disabled", kBoxes, R"("user1", "user2")"));
    EXPECT_EQ(call(row.args), 0);
    EXPECT_EQ(saved_boxes(sandbox->read_scene()), row.boxes);
    EXPECT_EQ(saved_users(sandbox->read_scene()), row.users);
  }
}

// Removing the protected users deploys the box section incrementally, and the re-rendered text no
// longer names user1's box directory.
TEST_F(BulkRemovalTest, RemovalsDeployTheBoxSectionSoRulesLeaveTheKernel) {
  sandbox->write_scene(box_scene(true, "disabled", "", R"("user1")"));
  sandbox->write_file(kBasePolicy, "base");
  sandbox->set_framework_status("1");
  EXPECT_EQ(call({"remove_all_user_protect"}), 0);
  EXPECT_EQ(sandbox->journal(Standin::Interpreter),
            (Lines{"compileSectionPolicy demo demo_boxctl", "deployPolicy"}));
  EXPECT_EQ(sandbox->read_file(kPolicyText).find("/home/user1/.box"), std::string::npos);
}

// In every row the failing edit leaves the scene byte-identical, and the plugin manager is called
// for none of them. Each log line puts the operation's own context ahead of the inner failure.
TEST_F(BulkRemovalTest, AFailedEditSavesNothing) {
  struct Row {
    std::string scene;
    Lines args;
    int result;
    std::string log;
  };
  // Each of these scenes holds only one of the two variables, so an operation that needs the other
  // one fails to match.
  const std::string boxes_only = scene_with_variables(box_list_variable(box("user1", "a", true)));
  const std::string users_only = scene_with_variables(user_protect_variable(R"("user1")"));
  // remove_all_policy fails on whichever variable is absent, and the context differs: user_protect
  // is reported under "all user protect", box_list under "all boxes".
  const Row rows[] = {
      {scene_without_box_module(),
       {"remove_all_box"},
       1,
       "when removing all box: box module not found"},
      {users_only,
       {"remove_all_box_for_user", "user1"},
       -3,
       "when removing box for user user1: when matching box: Variable box_list not found"},
      {boxes_only,
       {"remove_all_user_protect"},
       -3,
       "when removeing all user protect policy: when removing user protect: Variable "
       "user_protect not found"},
      {boxes_only,
       {"remove_all_policy"},
       -3,
       "when removing all user protect of all policy: when removing user protect: Variable "
       "user_protect not found"},
      {users_only,
       {"remove_all_policy"},
       -3,
       "when removing all boxes of all policy: when matching box: Variable box_list not found"},
      {boxes_only,
       {"remove_all_policy_for_user", "user1"},
       -3,
       "when removing user protect of policy for user user1: when operating user protect list: "
       "Variable user_protect not found"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.log);
    sandbox->write_scene(row.scene);
    EXPECT_EQ(call(row.args), row.result);
    EXPECT_EQ(syslog->messages().back(), row.log);
    EXPECT_EQ(sandbox->read_scene(), row.scene);
  }
  // No row reached the merge step of the plugin manager.
  EXPECT_TRUE(sandbox->journal(Standin::PluginManager).empty());
}

// With no scene file, each bulk operation answers -100. Its log line is its own prefix followed by
// the shared read error, which names the scene path and the OS cause.
TEST_F(BulkRemovalTest, UnloadableSceneIsReportedWithItsPrefix) {
  struct Row {
    Lines args;
    std::string prefix;
  };
  const Row rows[] = {
      {{"remove_all_box"}, "failed to remove all boxes: "},
      {{"remove_all_box_for_user", "user1"}, "failed to remove all boxes for user: "},
      {{"remove_all_user_protect"}, "failed to remove all user protect policy: "},
      {{"remove_all_policy"}, "failed to remove all policy: "},
      {{"remove_all_policy_for_user", "user1"}, "failed to remove all policy for user user1: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.prefix);
    EXPECT_EQ(call(row.args), -100);
    EXPECT_EQ(syslog->messages().back(),
              row.prefix +
                  "failed to read plugin policy json from file "
                  "/etc/trelis-scene/scene/qel_boxctl.json\n\nCaused by:\n"
                  "    No such file or directory (os error 2)");
  }
}

// A null user gives -1 and a null addon gives -1. A refused caller gives -4 even with a null user,
// and a user that is not valid UTF-8 gives 1, all without a scene in place.
TEST_F(BulkRemovalTest, ArgumentsAreCheckedBeforeTheSceneIsRead) {
  EXPECT_EQ(call({"remove_all_box_for_user", "@null"}), -1);
  EXPECT_EQ(call({"remove_all_policy_for_user", "@null"}), -1);
  EXPECT_EQ(call({"--null-addon", "remove_all_box"}), -1);
  EXPECT_EQ(library_result(call_library({"remove_all_policy_for_user", "@null"}, kRefusedCallTool)),
            -4);
  EXPECT_EQ(call({"remove_all_box_for_user", "@hex:ff"}), 1);
}

}  // namespace
}  // namespace trelis::testing
