// Adding, removing and querying protected users through the built library.
#include <filesystem>

#include <gtest/gtest.h>

#include "sandbox_fixture.hpp"
#include "scene_fixtures.hpp"
#include "second_editor.hpp"

namespace trelis::testing {
namespace {

using Lines = std::vector<std::string>;

// Each test starts from a sandbox with an empty policy text, a base policy holding "base" and
// framework status "1".
class UserProtectTest : public SandboxTest {
 protected:
  void SetUp() override {
    // The base SetUp must run first, since it creates the sandbox that the writes below go
    // through.
    SandboxTest::SetUp();
    sandbox->write_file(kPolicyText, "");
    sandbox->write_file(kBasePolicy, "base");
    sandbox->set_framework_status("1");
  }
  // The two interpreter journal lines of one box edit, compile then deploy, matching the two
  // entries per commit counted below.
  const Lines kSection{"compileSectionPolicy demo demo_boxctl", "deployPolicy"};
};

TEST_F(UserProtectTest, AddAndRemoveEditTheListAndAlwaysCommit) {
  sandbox->write_scene(box_scene(true, "disabled", "", R"("root", "bob", "root")"));
  struct Row {
    Lines args;
    Lines users;
  };
  // The rows run in order on one scene, each starting from the list the row before left. Adding
  // "bob" a second time leaves the list as it was. Removing "root" drops only its first copy.
  // Removing "nobody" changes nothing.
  const Row rows[] = {
      {{"add_user_protect", "user1"}, {"root", "bob", "root", "user1"}},
      {{"add_user_protect", "bob"}, {"root", "bob", "root", "user1"}},
      {{"remove_user_protect", "root"}, {"bob", "root", "user1"}},
      {{"remove_user_protect", "nobody"}, {"bob", "root", "user1"}},
  };
  // Every row commits, even when the list is unchanged, so after the third row the interpreter
  // journal holds 2 * 3 = 6 lines.
  std::size_t commits = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.args[1]);
    EXPECT_EQ(call(row.args), 0);
    EXPECT_EQ(saved_users(sandbox->read_scene()), row.users);
    EXPECT_EQ(sandbox->journal(Standin::Interpreter).size(), 2 * ++commits)
        << "every edit recompiles and sends the box section";
  }
  EXPECT_EQ(sandbox->journal(Standin::Interpreter).back(), "deployPolicy");
  // The deployed text reflects the final list: user1's box directory is allowed for tansel, and
  // root's global key stays disallowed.
  const std::string text = sandbox->read_file(kPolicyText);
  EXPECT_NE(text.find("allow * \"tansel\" \"/home/user1/.box\" dir {show, read} if ($boxctl)"),
            std::string::npos);
  EXPECT_NE(text.find("disallow * * \"/root/.box/.globalkey\" file"), std::string::npos);
}

TEST_F(UserProtectTest, QueryMatchesNamesExactly) {
  sandbox->write_scene(box_scene(true, "disabled", "", R"("user1")"));
  // Only an exact, case-sensitive match answers 1; "@null" reaches the library as a NULL name and
  // answers -1. None of the three queries logs anything.
  EXPECT_EQ(call({"is_user_protected", "user1"}), 1);
  EXPECT_EQ(call({"is_user_protected", "User1"}), 0);
  EXPECT_EQ(call({"is_user_protected", "@null"}), -1);
  EXPECT_TRUE(syslog->messages().empty());
}

TEST_F(UserProtectTest, FailuresLogTheirChains) {
  struct Row {
    const char* name;
    std::string scene;
    Lines args;
    int result;
    std::string log;
  };
  // The wrong kind is a user_protect variable of type path; it is reported as not found, exactly
  // as a missing one is.
  const std::string no_list = scene_with_variables(box_list_variable(""));
  const std::string wrong_kind = scene_with_variables(
      R"({"name": "user_protect", "value": {"type": "path", "value": ["x"]}})");
  // A scene without a box module answers 1 to the add but -100 to the query, though both log the
  // same line.
  const Row rows[] = {
      {"add without list",
       no_list,
       {"add_user_protect", "bob"},
       -3,
       "when operating user protect list: Variable user_protect not found"},
      {"remove with another kind",
       wrong_kind,
       {"remove_user_protect", "bob"},
       -3,
       "when operating user protect list: Variable user_protect not found"},
      {"query without list",
       no_list,
       {"is_user_protected", "bob"},
       -3,
       "when reading user protect list: Variable user_protect not found"},
      {"add without box module",
       scene_without_box_module(),
       {"add_user_protect", "bob"},
       1,
       "box module not found"},
      {"query without box module",
       scene_without_box_module(),
       {"is_user_protected", "bob"},
       -100,
       "box module not found"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    sandbox->write_scene(row.scene);
    EXPECT_EQ(call(row.args), row.result);
    EXPECT_EQ(syslog->messages().back(), row.log);
    // No failure rewrites the scene: it must stay byte for byte as written, and no row reaches the
    // interpreter.
    EXPECT_EQ(sandbox->read_scene(), row.scene);
  }
  EXPECT_TRUE(sandbox->journal(Standin::Interpreter).empty());
}

TEST_F(UserProtectTest, UnloadableSceneIsReportedWithItsPrefix) {
  struct Row {
    const char* function;
    const char* prefix;
  };
  const Row rows[] = {
      {"add_user_protect", "failed to add boxctl user protect: "},
      {"remove_user_protect", "failed to remove boxctl user protect: "},
      {"is_user_protected", "failed to remove boxctl user protect: "},
  };
  // This document fails deserialization, so each call answers -100 and logs its prefix, then the
  // chain header "Caused by:" and an indented cause.
  sandbox->write_scene("{\"scene\": 1}");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.function);
    EXPECT_EQ(call({row.function, "bob"}), -100);
    const std::string line = syslog->messages().back();
    EXPECT_TRUE(line.starts_with(std::string(row.prefix) +
                                 "when deserializing loaded json bytes to policy\n\nCaused by:\n"
                                 "    "))
        << line;
  }
  EXPECT_EQ(sandbox->read_scene(), "{\"scene\": 1}");
}

// A name the scene can never hold is refused by the add and by the removal alike, at once and
// logged, a name of 2 MiB among them: nothing is written, deployed or journalled.
TEST_F(UserProtectTest, AddAndRemoveRefuseNamesThatWouldEscapeTheHomeDirectory) {
  const std::string scene = box_scene();
  sandbox->write_scene(scene);
  for (const char* function : {"add_user_protect", "remove_user_protect"}) {
    // The last name expands to 2097152 copies of "n", passed through the call tool's "@repeat:"
    // form.
    for (const std::string& name :
         {std::string(), std::string("."), std::string(".."), std::string("../root"),
          std::string("a\"b"), std::string("@hex:610d"), std::string(256, 'u'),
          std::string("@repeat:2097152:n")}) {
      SCOPED_TRACE(std::string(function) + " " + name.substr(0, 20));
      // Each refusal answers -1 and logs a line beginning "invalid user name ".
      EXPECT_EQ(call({function, name}), -1);
      EXPECT_TRUE(syslog->messages().back().starts_with("invalid user name "))
          << syslog->messages().back().substr(0, 300);
    }
  }
  EXPECT_EQ(sandbox->read_scene(), scene);
  EXPECT_TRUE(sandbox->journal(Standin::Interpreter).empty());
  // Not even the journal's entries directory is created by a refused name.
  EXPECT_FALSE(std::filesystem::exists("/var/lib/trelis-scene/journal/entries"));
}

// A name that cannot be added is refused before the scene lock is taken: while another editor
// holds it, the call answers without waiting for it.
TEST_F(UserProtectTest, ABadNameIsRefusedWithoutWaitingForTheLock) {
  sandbox->write_scene(box_scene());
  // The second editor holds the scene lock as "alice" while these calls run.
  SecondEditor other(*sandbox, "alice");
  for (const std::string& name : {std::string(256, 'u'), std::string("../x")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call({"add_user_protect", name}), -1);
    EXPECT_EQ(call({"remove_user_protect", name}), -1);
  }
  Lines refusals;
  for (const std::string& line : syslog->messages()) {
    EXPECT_EQ(line.find("waiting for another editor"), std::string::npos) << line;
    if (line.starts_with("invalid user name ")) refusals.push_back(line);
  }
  // Two names, each refused by the add and by the removal, give 2 * 2 = 4 refusal lines.
  EXPECT_EQ(refusals.size(), 4u);
  // The other editor still finishes cleanly, and its own addition is the only one saved.
  EXPECT_EQ(other.finish(), 0);
  EXPECT_EQ(saved_users(sandbox->read_scene()), Lines{"alice"});
}

// A name of the longest length is a name like any other; a longer one is never protected, and
// its removal is refused as its addition is.
TEST_F(UserProtectTest, NamesOfTheLongestLength) {
  sandbox->write_scene(box_scene());
  const std::string longest(255, 'u'), longer(256, 'u');
  // 255 bytes is accepted; --sync 1 is passed as the AddonInfo's sync value.
  EXPECT_EQ(call({"--sync", "1", "add_user_protect", longest}), 0);
  EXPECT_EQ(call({"is_user_protected", longest}), 1);
  // A 256-byte name is never stored, so querying it answers 0 rather than an error, while removing
  // it is refused with -1.
  EXPECT_EQ(call({"is_user_protected", longer}), 0);
  EXPECT_EQ(call({"--sync", "1", "remove_user_protect", longer}), -1);
  EXPECT_EQ(saved_users(sandbox->read_scene()), std::vector<std::string>{longest});
}

TEST_F(UserProtectTest, RefusedCallerAndNullArguments) {
  sandbox->write_scene(box_scene());
  // A caller from a refused path gets -4 even with a NULL name, whereas a permitted caller gets -1
  // for a NULL name or a NULL AddonInfo.
  EXPECT_EQ(library_result(call_library({"add_user_protect", "@null"}, kRefusedCallTool)), -4);
  EXPECT_EQ(call({"add_user_protect", "@null"}), -1);
  EXPECT_EQ(call({"--null-addon", "remove_user_protect", "bob"}), -1);
  // 1 would mean "protected": a name that is not UTF-8 answers -100, logged as an edit logs it.
  sandbox->write_scene(box_scene(true, "disabled", "", R"("alice")"));
  // Raw bytes that are not UTF-8 make the query answer -100 and log the UTF-8 error instead of
  // matching "alice".
  EXPECT_EQ(call({"is_user_protected", "@hex:c3"}), -100);
  EXPECT_TRUE(syslog->messages().back().starts_with("invalid utf-8 cstr: invalid utf-8 sequence"))
      << syslog->messages().back();
}

}  // namespace
}  // namespace trelis::testing
