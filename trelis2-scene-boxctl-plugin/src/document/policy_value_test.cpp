/*
 * Tests parsing a JSON text into a PolicyValue and selecting its box list. Most cases go through
 * boxes_in, which puts a given variables value into an otherwise bare document, and compare the
 * optional vectors of boxes in tables. Other tests check that only the modules.boxctl path is
 * searched, that a repeated key resolves to its last member, and the exact error texts, with line
 * and column, for text that is not one JSON value. The last test checks the context that loading
 * adds when a file is missing.
 */
#include "document/policy_value.hpp"

#include <gtest/gtest.h>

namespace trelis {
namespace {

// A document whose boxctl module has `variables` as given; nothing else of a Policy is present.
std::optional<std::vector<BoxItem>> boxes_in(const std::string& variables) {
  // The "other" module comes before boxctl, so selection has to find the module by its key, not by
  // its position.
  auto value =
      parse_policy_value(R"({"modules":{"other":{},"boxctl":{"variables":)" + variables + "}}}");
  // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning void;
  // a parse failure still fails the test, and the helper then returns none.
  EXPECT_TRUE(value) << value.error().joined();
  if (!value) return std::nullopt;
  return select_box_list(*value);
}

// One box that converts, reused by the cases below and expected as `work`.
const std::string kBox = R"({"username":"user1","box":"work","hide":true})";

TEST(PolicyValue, SelectsTheFirstBoxList) {
  struct Case {
    const char* name;
    std::string variables;
    std::optional<std::vector<BoxItem>> boxes;
  };
  const BoxItem work{"user1", "work", true};
  // The cases show that the first node the filter selects decides the result even when a later one
  // is a valid array, that entries without value.value are passed over rather than selected, that
  // names are compared exactly, and that an element is skipped for a wrong key name, a non-boolean
  // or repeated hide, a missing key, a scalar, or an array of the wrong length or types. In the
  // last case only kBox, ["root","b",false] and the object with keys in another order plus "extra"
  // survive, which gives three boxes.
  const Case cases[] = {
      {"tagged box list",
       R"([{"name":"user_protect","value":{"type":"username","value":["x"]}},)"
       R"({"name":"box_list","value":{"type":"box","value":[)" +
           kBox + R"(,{"username":"root","box":"b","hide":false}]}}])",
       std::vector<BoxItem>{work, {"root", "b", false}}},
      {"empty list", R"([{"name":"box_list","value":{"type":"box","value":[]}}])",
       std::vector<BoxItem>{}},
      {"no box_list variable", R"([{"name":"user_protect","value":{"value":[]}}])", std::nullopt},
      {"variables empty", "[]", std::nullopt},
      {"variables not a container", R"("box_list")", std::nullopt},
      {"first match not an array",
       R"([{"name":"box_list","value":{"value":{"username":"u"}}},)"
       R"({"name":"box_list","value":{"value":[)" +
           kBox + "]}}]",
       std::nullopt},
      {"first match is null", R"([{"name":"box_list","value":{"value":null}}])", std::nullopt},
      {"entries without value.value select nothing",
       R"([{"name":"box_list"},{"name":"box_list","value":"plain"},)"
       R"({"name":"box_list","value":{"value":[)" +
           kBox + "]}}]",
       std::vector<BoxItem>{work}},
      {"name compared exactly",
       R"([{"name":"Box_list","value":{"value":[]}},{"name":5,"value":{"value":[]}},)"
       R"({"value":{"value":[]}},{"name":"box_list","value":{"value":[)" +
           kBox + "]}}]",
       std::vector<BoxItem>{work}},
      {"filter over the member values of an object",
       R"({"first":{"name":"other","value":{"value":[]}},)"
       R"("second":{"name":"box_list","value":{"value":[)" +
           kBox + "]}}}",
       std::vector<BoxItem>{work}},
      {"elements that do not convert are skipped",
       R"([{"name":"box_list","value":{"type":"box","value":[)"
       R"({"username":"a","box_name":"b","hide":true},)"
       R"({"username":"a","box":"b","hide":"yes"},)"
       R"({"username":"a","box":"b","hide":true,"hide":false},)"
       R"({"username":"a","box":"b"},)"
       R"(5,"text",null,["a","b"],["a","b",true,1],["a",1,true],)" +
           kBox +
           R"(,["root","b",false],)"
           R"({"extra":1,"hide":false,"box":"z","username":"u"}]}}])",
       std::vector<BoxItem>{work, {"root", "b", false}, {"u", "z", false}}},
  };
  // SCOPED_TRACE labels any failure with the case's name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(boxes_in(c.variables), c.boxes);
  }
}

// Each text parses but lacks an object at modules.boxctl.variables, so there is no box list: an
// array root, modules as an array, no boxctl key, or null variables.
TEST(PolicyValue, NeedsTheModulesAndBoxctlMembers) {
  for (const char* json : {R"({})", R"([])", R"({"modules":[]})", R"({"modules":{"box":{}}})",
                           R"({"modules":{"boxctl":{"variables":null}}})"}) {
    SCOPED_TRACE(json);
    auto value = parse_policy_value(json);
    ASSERT_TRUE(value) << value.error().joined();
    EXPECT_EQ(select_box_list(*value), std::nullopt);
  }
}

// The parser keeps both "boxctl" members, and lookup takes the last one, so the second member's
// box list is used and the first's empty variables are ignored.
TEST(PolicyValue, RepeatedKeysTakeTheLastMember) {
  auto value = parse_policy_value(R"({"modules":{"boxctl":{"variables":[]},"boxctl":{"variables":[)"
                                  R"({"name":"box_list","value":{"value":[)" +
                                  kBox + "]}}]}}}");
  ASSERT_TRUE(value) << value.error().joined();
  EXPECT_EQ(select_box_list(*value), (std::vector<BoxItem>{{"user1", "work", true}}));
}

TEST(PolicyValue, RefusesWhatIsNotOneJsonValue) {
  struct Case {
    std::string json;
    std::string error;
  };
  const Case cases[] = {
      {"{} []", "The document root must not be followed by other values. at line 1 column 4"},
      {std::string("{}\0", 3),
       "The document root must not be followed by other values. at line 1 column 3"},
      {"", "The document is empty. at line 1 column 0"},
      {"{\n\"a\" 1}", "Missing a colon after a name of object member. at line 2 column 5"},
      {"[" + std::string(200, '['), "recursion limit exceeded at line 1 column 129"},
      {R"({"modules": ["\udc00"]})",
       "The surrogate pair in string is invalid. at line 1 column 15"},
      {R"({"a\udbff\udbff": 1})", "The surrogate pair in string is invalid. at line 1 column 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto value = parse_policy_value(c.json);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().joined(), c.error);
  }
  // 128 nested arrays, with whitespace before and after, still parse, so 128 levels is the most
  // accepted.
  EXPECT_TRUE(parse_policy_value(" " + std::string(128, '[') + std::string(128, ']') + "\n"));
}

TEST(PolicyValue, LoadAddsItsContexts) {
  // The context carries the path, and the I/O error text follows after ": ".
  auto missing = load_policy_value("/nonexistent-dir/qel_boxctl.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().joined(),
            "failed to read plugin policy json from file /nonexistent-dir/qel_boxctl.json: No "
            "such file or directory (os error 2)");
}

}  // namespace
}  // namespace trelis
