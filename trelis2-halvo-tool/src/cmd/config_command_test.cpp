/*
 * Tests config_get and config_set on files in a temporary directory. Table-driven rows check which
 * value get reports and the exact text set writes. Single cases check the error texts, and check
 * that a failed load or save leaves the file as it was.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd/config_get_command.hpp"
#include "cmd/config_set_command.hpp"
#include "support/temp_dir.hpp"
#include "support/test_lock.hpp"

namespace trelis::tool {
namespace {

using trelis::testing::TempDir;
using trelis::testing::test_lock;

// Sets all four fields, so every flag has a value of its own.
constexpr const char* kFull =
    R"({"version": 1, "initialized": true, "sync_trelis_utils": false, "box_enabled": true})";

// The value of the first flag given, as config get prints it ("true" or "false", none without a
// flag), beside the whole file's flags.
TEST(ConfigGet, PicksTheFirstGivenFlag) {
  struct Row {
    const char* name;
    std::string file;
    ConfigGetArgs args;
    std::optional<bool> value;
  };
  // ConfigGetArgs lists initialized, sync_trelis_utils and box_enabled in that order, so {false,
  // false, true} asks for box_enabled. {true, false, true} reports initialized, because it comes
  // first.
  const std::vector<Row> rows = {
      {"box_enabled true", kFull, {false, false, true}, true},
      {"sync_trelis_utils false", kFull, {false, true, false}, false},
      {"initialized wins over box_enabled",
       R"({"initialized": false, "box_enabled": true})",
       {true, false, true},
       false},
      {"sync_trelis_utils wins over box_enabled",
       R"({"sync_trelis_utils": true})",
       {false, true, true},
       true},
      {"absent is false", R"({"version": 3})", {true, false, false}, false},
      {"null is false", R"({"initialized": null})", {true, false, false}, false},
      {"no flag, no value", kFull, {false, false, false}, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    std::string path = dir.write("config.json", row.file);
    Result<ConfigGot> got = config_get(row.args, path);
    ASSERT_TRUE(got.has_value()) << got.error().joined();
    EXPECT_EQ(got->value, row.value);
    // The whole file's flags must equal a direct parse of the same text.
    EXPECT_EQ(got->config, parse_config(row.file).value());
  }
}

TEST(ConfigGet, FailsOnMissingOrInvalidFile) {
  TempDir dir;
  Result<ConfigGot> missing = config_get({true, false, false}, dir.file("config.json"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().joined(),
            "failed to load config from file: No such file or directory (os error 2)");
  EXPECT_TRUE(missing.error().names(dir.file("config.json"))) << "the file, as a field";

  // config.json has still not been written at this point, so the load fails before any flag is
  // looked at.
  Result<ConfigGot> no_flag = config_get({}, dir.file("config.json"));
  EXPECT_FALSE(no_flag.has_value());

  std::string path = dir.write("config.json", R"({"box_enabled": "yes"})");
  Result<ConfigGot> invalid = config_get({false, false, true}, path);
  ASSERT_FALSE(invalid.has_value());
  // The error has two elements: the deserialize context first, then the JSON error it wraps.
  ASSERT_EQ(invalid.error().elements().size(), 2u);
  EXPECT_EQ(invalid.error().elements()[0].text, "falied to deserialize config data");
  EXPECT_EQ(invalid.error().elements()[1].kind, ErrorElementKind::Json);
  EXPECT_TRUE(invalid.error().names(path));
}

TEST(ConfigSet, RewritesTheWholeFileInTheWrittenForm) {
  struct Row {
    const char* name;
    std::string file;
    ConfigSetArgs args;
    std::string written;
  };
  // ConfigSetArgs takes the same field order, so {std::nullopt, true, std::nullopt} sets only
  // sync_trelis_utils. The expected texts show two-space indent, null for unset fields and no
  // final newline. The third row shows that "other" is dropped and version 7 is kept.
  const std::vector<Row> rows = {
      {"one field set, version kept",
       R"({"version": 2})",
       {std::nullopt, true, std::nullopt},
       "{\n  \"version\": 2,\n  \"initialized\": null,\n  \"sync_trelis_utils\": true,\n"
       "  \"box_enabled\": null\n}"},
      {"all fields set, false included",
       kFull,
       {false, true, false},
       "{\n  \"version\": 1,\n  \"initialized\": false,\n  \"sync_trelis_utils\": true,\n"
       "  \"box_enabled\": false\n}"},
      {"no option normalises and drops unknown keys",
       "{\"box_enabled\":true,\"other\":[1,2],\n\"version\":7}",
       {},
       "{\n  \"version\": 7,\n  \"initialized\": null,\n  \"sync_trelis_utils\": null,\n"
       "  \"box_enabled\": true\n}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    std::string path = dir.write("config.json", row.file);
    auto status = config_set(row.args, path, test_lock(dir));
    ASSERT_TRUE(status.has_value()) << status.error().joined();
    EXPECT_EQ(dir.read("config.json"), row.written);
  }
}

TEST(ConfigSet, MissingFileFailsAndIsNotCreated) {
  TempDir dir;
  auto status =
      config_set({true, std::nullopt, std::nullopt}, dir.file("config.json"), test_lock(dir));
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().joined(),
            "failed to load config from file: No such file or directory (os error 2)");
  // The failed load happens before any write, so config.json still does not exist.
  EXPECT_EQ(dir.read("config.json"), std::nullopt);
}

TEST(ConfigSet, InvalidFileFailsAndIsLeftAsItWas) {
  TempDir dir;
  const std::string bad = R"({"initialized": true, "initialized": true})";
  std::string path = dir.write("config.json", bad);
  // Asks to set initialized to false, but parsing fails first, so nothing is published.
  auto status = config_set({false, std::nullopt, std::nullopt}, path, test_lock(dir));
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().joined(),
            "falied to deserialize config data: duplicate field `initialized` at line 1 column 36");
  EXPECT_EQ(dir.read("config.json"), bad);
}

TEST(ConfigSet, FailedSaveKeepsTheOldFile) {
  TempDir dir;
  // A name so long that the temporary file beside it cannot be created.
  const std::string name(250, 'c');
  std::string path = dir.write(name, kFull);
  auto status = config_set({false, std::nullopt, std::nullopt}, path, test_lock(dir));
  ASSERT_FALSE(status.has_value());
  // The failure comes from publishing, after load and serialize have succeeded.
  EXPECT_EQ(status.error().joined(),
            "failed to save config to file: File name too long (os error 36)");
  // The original bytes survive, because the replacement could not even be staged.
  EXPECT_EQ(dir.read(name), kFull);
}

}  // namespace
}  // namespace trelis::tool
