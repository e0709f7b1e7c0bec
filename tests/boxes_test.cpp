// Reading and setting a box's hide attribute and removing boxes, through the built library.
#include <filesystem>

#include <gtest/gtest.h>

#include "sandbox_fixture.hpp"
#include "scene_fixtures.hpp"

namespace trelis::testing {
namespace {

using Lines = std::vector<std::string>;

class BoxesTest : public SandboxTest {
 protected:
  // Each test starts from an empty policy text written after the base sandbox setup, so later
  // searches of kPolicyText only find rules that the calls under test rendered.
  void SetUp() override {
    SandboxTest::SetUp();
    sandbox->write_file(kPolicyText, "");
  }
};

// The scene lists alice/work twice with different hide flags, and the query answers from the first
// entry, so 1 (hidden). Only byte-exact matches count: another case ("Alice") or a trailing space
// gives -3, the same as an unlisted box. A null user or box argument gives -1.
TEST_F(BoxesTest, GetAttrAnswersTheFirstMatchingEntry) {
  sandbox->write_scene(box_scene(true, "disabled",
                                 box("alice", "work", true) + "," + box("alice", "home", false) +
                                     "," + box("alice", "work", false)));
  // One query: the arguments handed to call, and the integer the library call must return.
  struct Row {
    Lines args;
    int result;
  };
  const Row rows[] = {
      {{"get_attr", "alice", "work"}, 1},   {{"get_attr", "alice", "home"}, 0},
      {{"get_attr", "alice", "nope"}, -3},  {{"get_attr", "Alice", "work"}, -3},
      {{"get_attr", "alice", "work "}, -3}, {{"get_attr", "@null", "work"}, -1},
      {{"get_attr", "alice", "@null"}, -1},
  };
  for (const Row& row : rows) {
    // The trace names the user and box, so a failing row identifies itself among the seven.
    SCOPED_TRACE(row.args[1] + "/" + row.args[2]);
    EXPECT_EQ(call(row.args), row.result);
  }
  // None of the -3 answers for unlisted names may log anything, unlike the -3 answers for load
  // failures in GetAttrFailuresAreLoggedInDetail.
  EXPECT_TRUE(syslog->messages().empty()) << "an unlisted box is no logged failure";
}

// The query works on the raw JSON and not on a loaded document. It still answers when "version" is
// missing, and it passes over a box_list entry whose shape does not fit to reach a later one that
// does.
TEST_F(BoxesTest, GetAttrReadsTheRawJsonSkippingBadEntries) {
  // Not a loadable document (no "version"), and one entry of the wrong shape.
  sandbox->write_scene(R"({"modules": {"boxctl": {"variables": [
      {"name": "other", "value": {"type": "box", "value": []}},
      {"name": "box_list", "value": {"type": "box", "value": [
        {"username": "bob"}, ["alice", "work", true]]}}]}}})");
  // The unusable bob entry comes first and is skipped, so the alice/work entry with hide true is
  // found and the query answers 1.
  EXPECT_EQ(call({"get_attr", "alice", "work"}), 1);
  // The skipped entry never matches, so bob is treated like any unlisted user: -3.
  EXPECT_EQ(call({"get_attr", "bob", "x"}), -3);
}

// A list that cannot be obtained also answers -3, like an unlisted box. Unlike that case, it logs
// a line that starts with "failed to get box list: " and carries both the context and the
// underlying cause.
TEST_F(BoxesTest, GetAttrFailuresAreLoggedInDetail) {
  struct Row {
    const char* name;
    // nullopt means no scene file is written for the row, so the load fails on a missing file.
    std::optional<std::string> scene;
    Lines log_parts;
  };
  // The second row replaces the 8 characters of the first "box_list" with "box_lost", so the
  // document loads but no variable matches.
  const Row rows[] = {
      {"missing scene",
       std::nullopt,
       {"failed to get box list: ", "when loading box list", "No such file or directory"}},
      {"no box list",
       box_scene().replace(box_scene().find("box_list"), 8, "box_lost"),
       {"failed to get box list: ", "when matching box variable", "VariableNotFound", "box_list"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one sandbox, so their order matters. The missing-scene row has to run before
    // any row writes a scene, or a file would already exist when it runs.
    if (row.scene) sandbox->write_scene(*row.scene);
    EXPECT_EQ(call({"get_attr", "alice", "work"}), -3);
    Lines log = syslog->messages();
    ASSERT_FALSE(log.empty());
    // The last log line must begin with the first part, and each listed part must appear somewhere
    // in it.
    EXPECT_TRUE(log.back().starts_with(row.log_parts[0])) << log.back();
    for (const auto& part : row.log_parts) EXPECT_NE(log.back().find(part), std::string::npos);
  }
}

// A new user/box pair is appended at the end of the list. An existing pair with the same hide
// value is refused with -2, and the file stays byte-identical. An existing pair with a different
// hide value has its old entry removed and the updated one appended, so the pair moves to the end.
TEST_F(BoxesTest, SetAttrAddsMovesOrRefusesTheEntry) {
  sandbox->write_scene(
      box_scene(true, "disabled", box("alice", "work", true) + "," + box("bob", "b", false)));

  EXPECT_EQ(call({"set_attr", "carol", "new", "0"}), 0);
  // "0" becomes hide false; BoxItem compares username, box name and hide.
  EXPECT_EQ(saved_boxes(sandbox->read_scene()).back(), (BoxItem{"carol", "new", false}));

  const std::string before = sandbox->read_scene();
  EXPECT_EQ(call({"set_attr", "alice", "work", "1"}), -2);
  EXPECT_EQ(syslog->messages().back(),
            "when adding box: value BoxItem { username: \"alice\", box_name: \"work\", hide: "
            "true } already exists in box_list");
  // The refused call must leave the scene file byte for byte as it was.
  EXPECT_EQ(sandbox->read_scene(), before);

  EXPECT_EQ(call({"set_attr", "alice", "work", "0"}), 0);
  std::vector<BoxItem> expected{
      {"bob", "b", false}, {"carol", "new", false}, {"alice", "work", false}};
  // Trace: [alice/work/true, bob/b/false] becomes [alice, bob, carol/new/false] after the add.
  // Changing alice/work to 0 then removes the first entry and appends it, giving [bob, carol,
  // alice/work/false].
  EXPECT_EQ(saved_boxes(sandbox->read_scene()), expected);
  // The edit also re-renders the policy text, which now holds a rule for the box's directory under
  // /home/alice/.box/.
  EXPECT_NE(sandbox->read_file(kPolicyText)
                .find("allow \"alice\" * \"/home/alice/.box/work\" dir {show} if ($boxctl)"),
            std::string::npos);
}

// No scene is ever written in this test, yet every row fails on its arguments with -1, and the
// document still does not exist at the end. So none of these calls created a scene.
TEST_F(BoxesTest, SetAttrRefusesBadInputBeforeReadingTheScene) {
  struct Row {
    Lines args;
    int result;
    std::string log;
  };
  const Row rows[] = {
      {{"set_attr", "alice", "work", "2"}, -1, "invalid box attr: 2"},
      {{"set_attr", "alice", "work", "-1"}, -1, "invalid box attr: -1"},
      {{"set_attr", "@null", "work", "1"}, -1, ""},
      {{"--null-addon", "set_attr", "alice", "work", "1"}, -1, "invalid addon info: null pointer"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[1]);
    // A fresh syslog for each row means that row's expected log is compared with its own messages
    // only. The null-user row must log nothing at all.
    syslog.emplace();
    EXPECT_EQ(call(row.args), row.result);
    Lines log = syslog->messages();
    EXPECT_EQ(log, row.log.empty() ? Lines{} : Lines{row.log});
  }
  // None of the refused calls created the scene document.
  EXPECT_FALSE(std::filesystem::exists(kSceneDocument));
}

// An edit answers 1 for a name that is not UTF-8; the attribute query, for which 1 means
// "hidden", answers -100 with the same log line.
TEST_F(BoxesTest, InvalidUtf8NameGivesOneOrForTheQueryMinus100) {
  sandbox->write_scene(box_scene(true, "disabled", box("alice", "abc", true)));
  EXPECT_EQ(call({"set_attr", "@hex:ff", "work", "1"}), 1);
  EXPECT_EQ(syslog->messages().back(),
            "invalid utf-8 cstr: invalid utf-8 sequence of 1 bytes from index 0");
  EXPECT_EQ(call({"get_attr", "alice", "@hex:616263e2"}), -100);
  // Only the prefix is checked here, because the sequence details for this argument differ from
  // those of the single-byte case above.
  EXPECT_TRUE(syslog->messages().back().starts_with("invalid utf-8 cstr: invalid utf-8 sequence"))
      << syslog->messages().back();
}

// Each of the 9 rows is tried with both set_attr and remove_box. Every call must answer -1 and log
// exactly the expected line. Afterwards the scene is unchanged and the interpreter journal is
// empty, so none of the 18 refused calls reached deployment.
TEST_F(BoxesTest, NamesThatWouldEscapeTheBoxDirectoryAreRefused) {
  const std::string scene = box_scene();
  sandbox->write_scene(scene);
  struct Row {
    std::string user;
    std::string box;
    std::string log;
  };
  // 255 bytes is the longest accepted name. The 256-byte rows are quoted in the log cut to their
  // first 255 bytes, followed by "...".
  const std::string longest(255, 'b');
  const Row rows[] = {
      {std::string(256, 'u'), "work",
       "invalid user name \"" + std::string(255, 'u') + "\"...: it is longer than 255 bytes"},
      {"alice", longest + "x",
       "invalid box name \"" + longest + "\"...: it is longer than 255 bytes"},
      {"", "work", "invalid user name \"\": it is empty"},
      {"..", "work", "invalid user name \"..\": it names a directory itself"},
      {"alice", ".", "invalid box name \".\": it names a directory itself"},
      {"a/b", "work", "invalid user name \"a/b\": it holds \"/\""},
      {"alice", "../x", "invalid box name \"../x\": it holds \"/\""},
      {"al\"ice", "work", "invalid user name \"al\\\"ice\": it holds a double quote"},
      {"alice", "@hex:770a78", "invalid box name \"w\\nx\": it holds a control character"},
  };
  // The removal refuses what the scene can never hold, as the add does.
  for (const char* function : {"set_attr", "remove_box"}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(function) + ": " + row.log);
      Lines args{function, row.user, row.box};
      // set_attr takes the hide value as a fourth argument; remove_box takes only the user and
      // box.
      if (std::string_view(function) == "set_attr") args.emplace_back("1");
      EXPECT_EQ(call(args), -1);
      EXPECT_EQ(syslog->messages().back(), row.log);
    }
  }
  // The scene must be unchanged after all 18 refused calls.
  EXPECT_EQ(sandbox->read_scene(), scene);
  EXPECT_TRUE(sandbox->journal(Standin::Interpreter).empty());

  // Names of the longest length are names like any other; longer ones are never there.
  EXPECT_EQ(call({"--sync", "1", "set_attr", std::string(255, 'u'), longest, "1"}), 0);
  // The pair of 255-byte names was just added with hide 1, so the query finds it and answers 1.
  // The preceding add used --sync 1, the mode that makes no interpreter calls in commit_test's
  // SaveOnly row.
  EXPECT_EQ(call({"get_attr", std::string(255, 'u'), longest}), 1);
  // The query does not refuse a 256-byte user with -1. Since no such name can be stored, it
  // answers -3 like any unlisted name.
  EXPECT_EQ(call({"get_attr", std::string(256, 'u'), longest}), -3);
}

// Only the first entry that matches user and box is removed, whatever its hide flag, and a later
// duplicate stays. Removing an absent pair answers -3, and the log shows the pair with hide false.
TEST_F(BoxesTest, RemoveTakesTheFirstEntryOnly) {
  sandbox->write_scene(box_scene(true, "disabled",
                                 box("alice", "work", true) + "," + box("bob", "b", false) + "," +
                                     box("alice", "work", false)));
  EXPECT_EQ(call({"remove_box", "alice", "work"}), 0);
  // Trace: [alice/work/true, bob, alice/work/false] loses its first entry, leaving [bob,
  // alice/work/false].
  std::vector<BoxItem> expected{{"bob", "b", false}, {"alice", "work", false}};
  EXPECT_EQ(saved_boxes(sandbox->read_scene()), expected);

  EXPECT_EQ(call({"remove_box", "alice", "nope"}), -3);
  EXPECT_EQ(syslog->messages().back(),
            "when removing box: value BoxItem { username: \"alice\", box_name: \"nope\", hide: "
            "false } not exists in box_list");
}

// Whatever the failure, each row's scene must stay byte-identical. A missing box_list, or one of
// another value type, answers -3 as "not found". A scene without the box module, or one that is
// not a loadable document, answers 1.
TEST_F(BoxesTest, EditsFailWithoutAListOrModule) {
  struct Row {
    const char* name;
    std::string scene;
    Lines args;
    int result;
    std::string log;
  };
  // The last row replaces the 9 characters "\"version\"" with "\"versio\"", so the text is no
  // longer a loadable document.
  const Row rows[] = {
      {"no box list",
       scene_with_variables(user_protect_variable("")),
       {"set_attr", "alice", "work", "1"},
       -3,
       "when matching box: Variable box_list not found"},
      {"box list of another kind",
       scene_with_variables(R"({"name": "box_list", "value": {"type": "path", "value": []}})"),
       {"remove_box", "alice", "work"},
       -3,
       "when matching box: Variable box_list not found"},
      {"no box module",
       scene_without_box_module(),
       {"set_attr", "alice", "work", "1"},
       1,
       "box module not found"},
      {"not a document",
       box_scene().replace(box_scene().find("\"version\""), 9, "\"versio\""),
       {"set_attr", "alice", "work", "1"},
       1,
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    sandbox->write_scene(row.scene);
    EXPECT_EQ(call(row.args), row.result);
    // An empty expected log leaves the messages unchecked, which is the case for the
    // not-a-document row.
    if (!row.log.empty()) {
      EXPECT_EQ(syslog->messages().back(), row.log);
    }
    EXPECT_EQ(sandbox->read_scene(), row.scene);
  }
}

// When the call comes from the refused tool, every function answers -4 and logs that tool's path.
// This holds even for null arguments that would otherwise give -1, so the caller check runs before
// argument checks.
TEST_F(BoxesTest, RefusedCallerComesFirst) {
  sandbox->write_scene(box_scene());
  for (Lines args : {Lines{"get_attr", "@null", "@null"}, Lines{"set_attr", "@null", "x", "1"},
                     Lines{"remove_box", "alice", "work"}}) {
    SCOPED_TRACE(args[0]);
    // call_library runs the call as kRefusedCallTool, and library_result takes the library's
    // return value from that run.
    EXPECT_EQ(library_result(call_library(args, kRefusedCallTool)), -4);
    EXPECT_EQ(syslog->messages().back(), "boxctl: unauthorized caller /usr/bin/tansel2");
  }
}

// With a base policy and framework status "1", each edit compiles the demo_boxctl section and then
// deploys. Two edits therefore leave the pair of interpreter calls in the journal twice, in order.
TEST_F(BoxesTest, EachEditDeploysTheBoxSectionIncrementally) {
  sandbox->write_scene(box_scene());
  sandbox->write_file(kBasePolicy, "base");
  sandbox->set_framework_status("1");
  EXPECT_EQ(call({"set_attr", "alice", "work", "1"}), 0);
  EXPECT_EQ(call({"remove_box", "alice", "work"}), 0);
  Lines section{"compileSectionPolicy demo demo_boxctl", "deployPolicy"};
  Lines expected = section;
  // expected becomes the section's two calls repeated once.
  expected.insert(expected.end(), section.begin(), section.end());
  EXPECT_EQ(sandbox->journal(Standin::Interpreter), expected);
}

}  // namespace
}  // namespace trelis::testing
