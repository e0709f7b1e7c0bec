/*
 * Table tests for the protected-user list. Each row starts from a scene with a fixed box list and
 * the row's users, applies one add or remove, then reads the list back. It also compares the whole
 * document, so the box list must come out untouched. A second test runs add, remove and read
 * against every scene missing the list, checking the failure text and that nothing changed.
 */
#include "boxctl/user/user_protect.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/box_scene_documents.hpp"

namespace trelis {
namespace {

using namespace testing;
using Users = std::vector<std::string>;

// Adding a listed name and removing an unlisted one succeed and change nothing: the edit's
// caller commits either way.
TEST(UserProtectTest, EditAddsAtTheEndOrRemovesTheFirstOccurrence) {
  struct Row {
    const char* name;
    UserProtectEdit mode;
    Users before;
    std::string user;
    Users after;
  };
  using enum UserProtectEdit;
  // Names compare exactly, so "Alice" is added beside "alice", and "alice " with a trailing space
  // removes nothing.
  const Row rows[] = {
      {"add to an empty list", Add, {}, "alice", {"alice"}},
      {"add at the end", Add, {"bob", "carol"}, "alice", {"bob", "carol", "alice"}},
      {"add a listed name", Add, {"bob", "alice"}, "alice", {"bob", "alice"}},
      {"add a name in another case", Add, {"alice"}, "Alice", {"alice", "Alice"}},
      {"remove keeps the others' order",
       Remove,
       {"bob", "alice", "carol"},
       "alice",
       {"bob", "carol"}},
      {"remove the first of two", Remove, {"alice", "bob", "alice"}, "alice", {"bob", "alice"}},
      {"remove an unlisted name", Remove, {"bob"}, "alice", {"bob"}},
      {"remove from an empty list", Remove, {}, "alice", {}},
      {"remove matches exactly", Remove, {"alice"}, "alice ", {"alice"}},
  };
  // Built once and shared by every row as the part of the document that no edit may touch.
  const Variable boxes = box_list({{"alice", "work", true}});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Policy policy = box_scene({boxes, user_protect(row.before)});
    EXPECT_EQ(outcome(edit_user_protect(row.mode, policy, row.user)), "succeeded");
    auto users = read_user_protect(policy);
    // ASSERT ends the row before the list is dereferenced when reading fails.
    ASSERT_TRUE(users) << users.error().joined();
    EXPECT_EQ(**users, row.after);
    EXPECT_EQ(policy, box_scene({boxes, user_protect(row.after)}))
        << "nothing but the protected users changes";
  }
}

TEST(UserProtectTest, EditsAndReadingFailWithoutTheBoxModuleOrItsList) {
  struct Edit {
    const char* name;
    std::function<Status(Policy&)> run;
    const char* context;
  };
  const Edit edits[] = {
      {"add", [](Policy& p) { return edit_user_protect(UserProtectEdit::Add, p, "alice"); },
       "when operating user protect list"},
      {"remove", [](Policy& p) { return edit_user_protect(UserProtectEdit::Remove, p, "alice"); },
       "when operating user protect list"},
      {"read",
       [](Policy& p) -> Status {
         // Reading is wrapped as a Status so its failure can share the table with the edits.
         auto users = read_user_protect(p);
         if (!users) return std::unexpected(std::move(users.error()));
         return {};
       },
       "when reading user protect list"},
  };
  for (const BrokenScene& scene : scenes_without(kUserProtect)) {
    for (const Edit& edit : edits) {
      SCOPED_TRACE(std::string(edit.name) + ", " + scene.name);
      Policy policy = scene.policy;
      EXPECT_EQ(outcome(edit.run(policy)), scene.failure(edit.context, kUserProtect));
      EXPECT_EQ(policy, scene.policy) << "a failed edit changes nothing";
    }
  }
}

}  // namespace
}  // namespace trelis
