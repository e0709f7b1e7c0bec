/*
 * Tests the conversion of outcomes to codes and the header's description of each code. The first
 * test checks every success form: Status gives 0, an int32 passes through, and a bool gives 1 or
 * 0. The second walks a table of each result constant with its expected name and meaning, then a
 * set of numbers that are not codes.
 */
#include "lib/result_code.hpp"

#include <climits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "trelis_scene_boxctl.h"

namespace trelis {
namespace {

TEST(ResultCodeTest, SuccessNeedsNoLog) {
  EXPECT_EQ(result_code(Status{}), 0);
  EXPECT_EQ(result_code(Result<std::int32_t>{2}), 2);
  EXPECT_EQ(result_code(Result<bool>{true}), 1);
  EXPECT_EQ(result_code(Result<bool>{false}), 0);
}

// The header's trelis_scene_box_describe_result names every result code by its constant, with a
// meaning of its own, and calls every other number unknown.
TEST(ResultCodeTest, TheHeaderDescribesEveryCode) {
  struct Row {
    int code;
    const char* name;
    std::string meaning;
  };
// The macro stringizes the constant, so each row carries the exact name the description must
// return.
#define ROW(constant, meaning) \
  { constant, #constant, meaning }
  const std::vector<Row> rows = {
      ROW(TRELIS_SCENE_BOX_OK, "the edit is done"),
      ROW(TRELIS_SCENE_BOX_ERR_OTHER, "failed; the system log says why"),
      ROW(TRELIS_SCENE_BOX_ERR_INVALID, "invalid argument"),
      ROW(TRELIS_SCENE_BOX_ERR_EXISTS, "the value is already there"),
      ROW(TRELIS_SCENE_BOX_ERR_NOT_FOUND, "the entry or list is not there"),
      ROW(TRELIS_SCENE_BOX_ERR_NOT_PERMITTED, "the calling program is not a permitted one"),
      ROW(TRELIS_SCENE_BOX_ERR_DEPLOY, "saved, but the deployment failed"),
      ROW(TRELIS_SCENE_BOX_ERR_PLUGIN_MANAGER_LOAD,
          "saved, but the plug-in manager library could not be loaded"),
      ROW(TRELIS_SCENE_BOX_ERR_PLUGIN_MANAGER_SYMBOL,
          "saved, but the plug-in manager library lacks its merge function"),
      ROW(TRELIS_SCENE_BOX_ERR_PLUGIN_MERGE, "saved, but merging the plug-in policies failed"),
      ROW(TRELIS_SCENE_BOX_ERR_UNAVAILABLE,
          "could not check the caller, load the scene or answer the query"),
  };
#undef ROW
  std::set<std::string> meanings;
  for (const Row& row : rows) {
    // SCOPED_TRACE names the row in any failure message, since one loop checks every row with the
    // same expectations.
    SCOPED_TRACE(row.name);
    trelis_scene_box_result_description description = trelis_scene_box_describe_result(row.code);
    EXPECT_STREQ(description.name, row.name);
    EXPECT_EQ(description.meaning, row.meaning);
    // Inserting a meaning into the set fails on a repeat, so two codes that share a meaning fail
    // the test.
    EXPECT_TRUE(meanings.insert(row.meaning).second) << "a meaning of its own";
  }
  // The list includes both int limits, so values far from any code are checked as well as nearby
  // ones.
  for (int other : {2, 3, -5, -9, -11, -14, -18, -99, -101, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(other);
    trelis_scene_box_result_description description = trelis_scene_box_describe_result(other);
    EXPECT_STREQ(description.name, "TRELIS_SCENE_BOX_UNKNOWN_RESULT");
    EXPECT_STREQ(description.meaning, "not a result code of this library");
  }
}

}  // namespace
}  // namespace trelis
