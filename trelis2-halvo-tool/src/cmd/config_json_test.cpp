/*
 * Table-driven tests of parse_config and serialize_config. Each reading row parses a JSON text and
 * compares either the resulting Config or the exact joined error text. The writing rows serialize
 * a Config, check the exact pretty-printed text, then parse it back to prove the round trip. A
 * Config is built from four optional members in the order version, initialized, sync_trelis_utils,
 * box_enabled. An empty member stands for an absent key or a JSON null.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd/config.hpp"

namespace trelis::tool {
namespace {

// An absent key and an explicit null both leave a member empty. Unknown keys are skipped whatever
// they hold, even an unknown object that repeats its own key "a". Whitespace around the document
// is accepted, and 4294967295 is the largest version read back intact.
TEST(ConfigJson, ReadsFieldsNullsAndIgnoresUnknownKeys) {
  struct Row {
    std::string json;
    Config expected;
  };
  const std::vector<Row> rows = {
      {R"({"version": 1, "initialized": true, "sync_trelis_utils": false, "box_enabled": true})",
       {1, true, false, true}},
      {"{}", {}},
      {R"({"version": null, "initialized": null, "sync_trelis_utils": null, "box_enabled": null})",
       {}},
      {R"({"version": 4294967295})", {4294967295u, {}, {}, {}}},
      {R"({"version": 0, "box_enabled": false})", {0, {}, {}, false}},
      {R"({"extra": {"a": [1, {"b": null}], "a": 2}, "initialized": true, "more": "x"})",
       {{}, true, {}, {}}},
      {" \n\t{\"sync_trelis_utils\": true}\n ", {{}, {}, true, {}}},
  };
  for (const Row& row : rows) {
    // The input is printed with any failure, so a failing row can be told apart inside the loop.
    SCOPED_TRACE(row.json);
    Result<Config> config = parse_config(row.json);
    // ASSERT ends this row at a parse failure, so *config is never read from an error, and the
    // joined message shows why it failed.
    ASSERT_TRUE(config.has_value()) << config.error().joined();
    EXPECT_EQ(*config, row.expected);
  }
}

// The message gives the kind of problem, then the position where the parser stopped. In the first
// row, column 36 is the colon after the second `initialized`.
TEST(ConfigJson, RefusesWithPositionedMessage) {
  struct Row {
    std::string json;
    std::string message;
  };
  // Negative, too large and fractional versions are refused as invalid values, and wrong JSON
  // kinds as invalid types. A NUL byte after the root counts as a trailing value. Lone surrogate
  // escapes are refused in keys as in values.
  const std::vector<Row> rows = {
      {R"({"initialized": true, "initialized": false})",
       "duplicate field `initialized` at line 1 column 36"},
      {"{\"x\": 1,\n \"x\": 2}", "duplicate field `x` at line 2 column 5"},
      {R"({"initialized": 1})",
       "invalid type: integer `1`, expected a boolean at line 1 column 17"},
      {R"({"box_enabled": "true"})",
       "invalid type: string \"true\", expected a boolean at line 1 column 23"},
      {R"({"sync_trelis_utils": []})",
       "invalid type: sequence, expected a boolean at line 1 column 23"},
      {R"({"version": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 13"},
      {R"({"version": 4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 13"},
      {R"({"version": 1.5})",
       "invalid value: floating point `1.500000`, expected u32 at line 1 column 13"},
      {R"({"version": true})", "invalid type: boolean `true`, expected u32 at line 1 column 17"},
      {R"({"version": {}})", "invalid type: map, expected u32 at line 1 column 13"},
      {"[1, true, null, false]",
       "invalid type: sequence, expected struct Config at line 1 column 1"},
      {"true", "invalid type: boolean `true`, expected struct Config at line 1 column 4"},
      {"{} {}", "The document root must not be followed by other values. at line 1 column 4"},
      {std::string("{}\0junk", 7),
       "The document root must not be followed by other values. at line 1 column 3"},
      {"", "The document is empty. at line 1 column 0"},
      {"{\"initialized\": tru}", "Invalid value. at line 1 column 20"},
      {"{\"initialized\": true",
       "Missing a comma or '}' after an object member. at line 1 column 20"},
      // Escapes that name no Unicode scalar value, in a key as in a value.
      {R"({"x\udc00": 1})", "The surrogate pair in string is invalid. at line 1 column 4"},
      {R"({"x": "a\ud800b"})", "The surrogate pair in string is invalid. at line 1 column 9"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.json);
    Result<Config> config = parse_config(row.json);
    // ASSERT_FALSE keeps error() from being read on a success.
    ASSERT_FALSE(config.has_value());
    EXPECT_EQ(config.error().joined(), row.message);
  }
}

// 100000 nested arrays sit under an unknown key, so they must be skipped without recursing that
// deep. Only the start of the message is checked, not its column.
TEST(ConfigJson, RefusesDeepNestingInsteadOfExhaustingTheStack) {
  std::string deep = "{\"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
  Result<Config> config = parse_config(deep);
  ASSERT_FALSE(config.has_value());
  // rfind from position 0 returning 0 is a starts-with test.
  EXPECT_EQ(config.error().joined().rfind("recursion limit exceeded at line 1 column ", 0), 0u);
}

TEST(ConfigJson, RefusesInvalidUtf8) {
  EXPECT_FALSE(parse_config("{\"\xff\": 1}").has_value());
}

// Every key is written in the fixed order with two-space indentation, null for an empty member and
// no trailing newline. Parsing that text back must give the same Config.
TEST(ConfigJson, WritesAllFourMembersInOrderWithNullForUnset) {
  struct Row {
    Config config;
    std::string json;
  };
  const std::vector<Row> rows = {
      {{1, true, {}, false},
       "{\n  \"version\": 1,\n  \"initialized\": true,\n  \"sync_trelis_utils\": null,\n"
       "  \"box_enabled\": false\n}"},
      {{},
       "{\n  \"version\": null,\n  \"initialized\": null,\n  \"sync_trelis_utils\": null,\n"
       "  \"box_enabled\": null\n}"},
      {{4294967295u, false, true, true},
       "{\n  \"version\": 4294967295,\n  \"initialized\": false,\n  \"sync_trelis_utils\": true,\n"
       "  \"box_enabled\": true\n}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.json);
    Result<std::string> json = serialize_config(row.config);
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(*json, row.json);
    Result<Config> back = parse_config(*json);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, row.config);
  }
}

}  // namespace
}  // namespace trelis::tool
