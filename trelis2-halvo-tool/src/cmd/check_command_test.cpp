#include "cmd/check_command.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/policy_json.hpp"
#include "support/temp_dir.hpp"

namespace trelis::tool {
namespace {

using trelis::testing::TempDir;

// A scene document whose box module protects `users`.
std::string scene_protecting(std::vector<std::string> users) {
  Module box;
  box.type = "boxctl";
  box.enabled = true;
  box.variables = {{"user_protect", vars::Username{std::move(users)}}};
  Policy policy;
  policy.scene = "demo";
  policy.modules.push_back({"boxctl", std::move(box)});
  return serialize_policy(policy).value();
}

// Every kind of problem is named with the file, and a reading error with its line and column;
// the document is only read.
TEST(CheckCommand, NamesTheProblemOfADocumentOrNothing) {
  TempDir dir;
  struct Row {
    const char* name;
    std::optional<std::string> content;  // no file when absent
    std::optional<std::string> problem;  // after "<file>"
  };
  const std::vector<Row> rows = {
      {"sound", scene_protecting({"alice", "bob"}), std::nullopt},
      {"reading error", "{\n  \"scene\": \"box\",\n  \"enabled\": 1\n}",
       ":3:14: invalid type: integer `1`, expected a boolean"},
      {"not JSON", "{\"scene\": ", ":1:10: Invalid value."},
      {"missing field", "{}", ":1:2: missing field `scene`"},
      {"unsafe text", scene_protecting({"alice\nallow * * \"/\" dir {read}"}),
       R"(: module "boxctl": variable "user_protect": value "alice\nallow * * \"/\" dir {read}" )"
       "holds a line break"},
      {"no file", std::nullopt, ": No such file or directory (os error 2)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = dir.file(row.name);
    if (row.content) dir.write(row.name, *row.content);

    std::optional<std::string> problem = check_scene_document(file);

    if (row.problem) {
      EXPECT_EQ(problem, file + *row.problem);
    } else {
      EXPECT_EQ(problem, std::nullopt);
    }
    EXPECT_EQ(dir.read(row.name), row.content) << "the document is left as it was";
  }
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file(""))) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    ++entries;
  }
  EXPECT_EQ(entries, rows.size() - 1) << "nothing but the documents";
}

}  // namespace
}  // namespace trelis::tool
