/*
 * Table tests for the box-list edits. Each row builds a fresh scene from its own box list, runs
 * one edit, and compares both the result text from outcome and the list afterwards. The failure
 * test runs every edit against each broken scene from scenes_without. It checks the expected
 * failure text and that the document is left exactly as it was.
 */
#include "boxctl/boxes/box_list.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/box_scene_documents.hpp"

namespace trelis {
namespace {

using namespace testing;
using Boxes = std::vector<BoxItem>;

// The box list of `policy`, which the test built with one.
const Boxes& boxes_of(Policy& policy) {
  // Dereferences without checks, so it may only be called on a scene built with the box module and
  // its list, which every row here has.
  return std::get<vars::Box>(find_variable(*find_in(policy.modules, kBoxModule), kBoxList)->value)
      .value;
}

TEST(BoxListTest, SetBoxAttrAddsMovesOrRefusesTheEntry) {
  struct Row {
    const char* name;
    Boxes before;
    BoxItem entry;
    std::string outcome;
    Boxes after;
  };
  // The rows cover the three outcomes of set_box_attr and the matching rules. Only the first entry
  // for a box is compared. Case and trailing spaces make a different name. The username is part of
  // the key, so bob's work box and alice's are separate.
  const Row rows[] = {
      {"into an empty list", {}, {"alice", "work", true}, "succeeded", {{"alice", "work", true}}},
      {"an unlisted box is appended",
       {{"alice", "work", true}, {"bob", "home", false}},
       {"alice", "home", false},
       "succeeded",
       {{"alice", "work", true}, {"bob", "home", false}, {"alice", "home", false}}},
      {"a changed box moves to the end",
       {{"alice", "work", true}, {"bob", "home", false}},
       {"alice", "work", false},
       "succeeded",
       {{"bob", "home", false}, {"alice", "work", false}}},
      {"the same attribute is refused",
       {{"alice", "work", true}, {"bob", "home", false}},
       {"alice", "work", true},
       "when adding box: value BoxItem { username: \"alice\", box_name: \"work\", hide: true } "
       "already exists in box_list (code -2)",
       {{"alice", "work", true}, {"bob", "home", false}}},
      {"the first of two entries for the box decides",
       {{"alice", "work", false}, {"alice", "work", true}},
       {"alice", "work", false},
       "when adding box: value BoxItem { username: \"alice\", box_name: \"work\", hide: false } "
       "already exists in box_list (code -2)",
       {{"alice", "work", false}, {"alice", "work", true}}},
      {"names match exactly",
       {{"alice", "work", true}},
       {"Alice", "work ", true},
       "succeeded",
       {{"alice", "work", true}, {"Alice", "work ", true}}},
      {"another user's box of the same name is another box",
       {{"bob", "work", true}},
       {"alice", "work", true},
       "succeeded",
       {{"bob", "work", true}, {"alice", "work", true}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The protected-user list is added so the last check can show it stays untouched.
    Policy policy = box_scene({box_list(row.before), user_protect({"alice"})});
    EXPECT_EQ(outcome(set_box_attr(policy, row.entry)), row.outcome);
    EXPECT_EQ(boxes_of(policy), row.after);
    // Comparing the whole document with one rebuilt from the expected list catches an edit that
    // reaches any other variable or module.
    EXPECT_EQ(policy, box_scene({box_list(row.after), user_protect({"alice"})}))
        << "nothing but the box list changes";
  }
}

TEST(BoxListTest, RemoveBoxEntryTakesTheFirstEntryOrFails) {
  struct Row {
    const char* name;
    Boxes before;
    std::string username;
    std::string box_name;
    std::string outcome;
    Boxes after;
  };
  // The missing entry is always reported with hide false, since remove_box_entry knows only the
  // names.
  const std::string not_listed =
      "when removing box: value BoxItem { username: \"alice\", box_name: \"work\", hide: false } "
      "not exists in box_list (code -3)";
  // The second row shows that only the first of two entries is removed and a later duplicate stays
  // in place.
  const Row rows[] = {
      {"the others keep their order",
       {{"bob", "home", false}, {"alice", "work", true}, {"alice", "home", false}},
       "alice",
       "work",
       "succeeded",
       {{"bob", "home", false}, {"alice", "home", false}}},
      {"only the first of two entries",
       {{"alice", "work", true}, {"bob", "home", false}, {"alice", "work", false}},
       "alice",
       "work",
       "succeeded",
       {{"bob", "home", false}, {"alice", "work", false}}},
      {"an empty list", {}, "alice", "work", not_listed, {}},
      {"another user's box of that name",
       {{"bob", "work", true}},
       "alice",
       "work",
       not_listed,
       {{"bob", "work", true}}},
      {"names match exactly",
       {{"Alice", "work", true}, {"alice", "Work", true}},
       "alice",
       "work",
       not_listed,
       {{"Alice", "work", true}, {"alice", "Work", true}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Policy policy = box_scene({box_list(row.before)});
    EXPECT_EQ(outcome(remove_box_entry(policy, row.username, row.box_name)), row.outcome);
    EXPECT_EQ(boxes_of(policy), row.after);
  }
}

TEST(BoxListTest, EditsFailWithoutTheBoxModuleOrItsList) {
  struct Edit {
    const char* name;
    std::function<Status(Policy&)> run;
    const char* context;
  };
  const Edit edits[] = {
      {"set_box_attr",
       [](Policy& p) {
         return set_box_attr(p, {"alice", "work", true});
       },
       "when matching box"},
      {"remove_box_entry", [](Policy& p) { return remove_box_entry(p, "alice", "work"); },
       "when matching box"},
      {"box_list_of",
       [](Policy& p) -> Status {
         auto list = box_list_of(p, "when looking");
         if (!list) return std::unexpected(std::move(list.error()));
         return {};
       },
       "when looking"},
  };
  // Every edit resolves the list before touching anything, so on each broken scene the failure
  // comes first and the copy must still equal the scene.
  for (const BrokenScene& scene : scenes_without(kBoxList)) {
    for (const Edit& edit : edits) {
      SCOPED_TRACE(std::string(edit.name) + ", " + scene.name);
      Policy policy = scene.policy;
      // box_list_of runs with its own context, showing the context string is passed through
      // unchanged, while the two edits always use "when matching box".
      EXPECT_EQ(outcome(edit.run(policy)), scene.failure(edit.context, kBoxList));
      EXPECT_EQ(policy, scene.policy) << "a failed edit changes nothing";
    }
  }
}

}  // namespace
}  // namespace trelis
