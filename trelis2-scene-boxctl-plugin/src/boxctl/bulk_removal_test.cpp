/*
 * Checks the two clearing functions. The success table starts every row from the same scene with
 * three boxes and two protected users and compares the whole document afterwards, so clearing one
 * list must leave the other untouched. The failure table runs each clearing against the scenes
 * that lack its own variable.
 */
#include "boxctl/bulk_removal.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/box_scene_documents.hpp"

namespace trelis {
namespace {

using namespace testing;
using Boxes = std::vector<BoxItem>;
using Users = std::vector<std::string>;

TEST(BulkRemovalTest, EachClearingEmptiesItsListAndNoOther) {
  struct Row {
    const char* name;
    std::function<Status(Policy&)> clear;
    Boxes boxes_after;
    Users users_after;
  };
  const Boxes boxes = {{"alice", "work", true}, {"bob", "home", false}, {"alice", "home", false}};
  const Users users = {"alice", "bob"};
  // Clearing for carol, who has no boxes, or for "Alice", which differs from "alice" only in case,
  // succeeds and leaves every box in place.
  const Row rows[] = {
      {"every box", [](Policy& p) { return clear_box_list(p, std::nullopt); }, {}, users},
      {"every box of one user, the others keep their order",
       [](Policy& p) { return clear_box_list(p, "alice"); },
       {{"bob", "home", false}},
       users},
      {"every box of a user without boxes", [](Policy& p) { return clear_box_list(p, "carol"); },
       boxes, users},
      {"names match exactly", [](Policy& p) { return clear_box_list(p, "Alice"); }, boxes, users},
      {"every protected user", [](Policy& p) { return clear_user_protect(p); }, boxes, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Policy policy = box_scene({box_list(boxes), user_protect(users)});
    // Every row must report success, including those that remove nothing.
    EXPECT_EQ(outcome(row.clear(policy)), "succeeded");
    EXPECT_EQ(policy, box_scene({box_list(row.boxes_after), user_protect(row.users_after)}));
  }
}

TEST(BulkRemovalTest, ClearingFailsWithoutTheBoxModuleOrItsList) {
  struct Clearing {
    const char* name;
    std::function<Status(Policy&)> run;
    const char* variable;
    const char* context;
  };
  const Clearing clearings[] = {
      {"every box", [](Policy& p) { return clear_box_list(p, std::nullopt); }, kBoxList,
       "when matching box"},
      {"every box of a user", [](Policy& p) { return clear_box_list(p, "alice"); }, kBoxList,
       "when matching box"},
      {"every protected user", [](Policy& p) { return clear_user_protect(p); }, kUserProtect,
       "when removing user protect"},
  };
  for (const Clearing& clearing : clearings) {
    // Each clearing is paired only with scenes missing the variable it needs: clear_user_protect
    // without user_protect, and the box clearings without box_list.
    for (const BrokenScene& scene : scenes_without(clearing.variable)) {
      SCOPED_TRACE(std::string(clearing.name) + ", " + scene.name);
      Policy policy = scene.policy;
      EXPECT_EQ(outcome(clearing.run(policy)), scene.failure(clearing.context, clearing.variable));
      EXPECT_EQ(policy, scene.policy) << "a failed clearing changes nothing";
    }
  }
}

}  // namespace
}  // namespace trelis
