#include "cmd/check_command.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/document.hpp"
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

// A scene document with an unknown key on line 3, bad names in the box list on lines 9 and 10
// among an unknown key on line 10, and bad protected users on line 11, the last of which also
// holds unsafe text, reported once, for that.
constexpr const char* kNamesDocument = R"({
  "scene": "demo", "enabled": true, "addon": "", "priority": 0, "audit": false,
  "interactive": "disabled", "third_party": false, "version": 1, "sceen": 1,
  "modules": {"boxctl": {"type": "boxctl", "enabled": true, "interactive": "disabled",
    "modules": {}, "rules": [], "addon": "",
    "variables": [
      {"name": "box_list", "value": {"type": "box", "value": [
        {"username": "alice", "box": "work", "hide": true},
        {"username": "../../etc", "box": "", "hide": false},
        {"username": "a\tb", "box": "x", "hide": false, "hidde": true}]}},
      {"name": "user_protect", "value": {"type": "username", "value": ["bob", "", "c\"d"]}}]}}
})";

// Every kind of finding is named with the file, at the line and column of the byte it points
// at, in document order; warnings alone are no error; the document is only read.
TEST(CheckCommand, NamesEveryFindingAtItsPlace) {
  TempDir dir;
  struct Row {
    const char* name;
    std::optional<std::string> content;  // no file when absent
    std::vector<std::string> lines;      // each after "<file>"
    bool has_error;
  };
  const std::vector<Row> rows = {
      {"sound", scene_protecting({"alice", "bob"}), {}, false},
      {"wrong type",
       "{\n  \"scene\": \"box\",\n  \"enabled\": 1\n}",
       {":3:14: invalid type: integer `1`, expected a boolean"},
       true},
      // The reader stops at the line break after "tru", the last byte of line 3.
      {"cut literal",
       "{\n  \"scene\": \"x\",\n  \"enabled\": tru\n}",
       {":3:17: Invalid value."},
       true},
      {"empty file", "", {":1:1: The document is empty."}, true},
      {"blank lines", "\n\n", {":2:1: The document is empty."}, true},
      {"not JSON", "{\"scene\": ", {":1:10: Invalid value."}, true},
      {"missing field", "{}", {":1:2: missing field `scene`"}, true},
      {"unknown key before a reading error",
       "{\n  \"sceen\": \"x\",\n  \"scene\": 1\n}",
       {":2:9: warning: unknown key \"sceen\"",
        ":3:12: invalid type: integer `1`, expected a string"},
       true},
      {"unknown keys only",
       R"({"scene": "demo", "enabled": true, "addon": "", "priority": 0, "audit": false,)"
       "\n"
       R"("interactive": "disabled", "third_party": false, "version": 1, "modules": {}, "x\"": 1})",
       {R"(:2:83: warning: unknown key "x\"")"},
       false},
      {"unsafe text",
       scene_protecting({"alice\nallow * * \"/\" dir {read}"}),
       {R"(:23:49: module "boxctl": variable "user_protect": value "alice\nallow * * \"/\" dir {read}" )"
        "holds a line break"},
       true},
      {"names and unknown keys",
       kNamesDocument,
       {
           R"(:3:72: warning: unknown key "sceen")",
           R"(:9:32: module "boxctl": variable "box_list": entry 2: user name "../../etc": it holds "/")",
           R"(:9:43: module "boxctl": variable "box_list": entry 2: box name "": it is empty)",
           R"(:10:27: module "boxctl": variable "box_list": entry 3: user name "a\tb": it holds a control character)",
           R"(:10:63: warning: unknown key "hidde")",
           R"(:11:80: module "boxctl": variable "user_protect": entry 2: user name "": it is empty)",
           R"(:11:88: module "boxctl": variable "user_protect": value "c\"d" holds a double quote)",
       },
       true},
      {"no file", std::nullopt, {": No such file or directory (os error 2)"}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = dir.file(row.name);
    if (row.content) dir.write(row.name, *row.content);

    CheckReport report = check_scene_document(file);

    std::vector<std::string> lines;
    for (const std::string& line : row.lines) lines.push_back(file + line);
    EXPECT_EQ(report.has_error, row.has_error);
    ASSERT_EQ(report.findings.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const Finding& finding = report.findings[i];
      std::string line = finding.file;
      if (finding.place) {
        line +=
            ":" + std::to_string(finding.place->line) + ":" + std::to_string(finding.place->column);
      }
      EXPECT_EQ(line + ": " + finding.message, lines[i]);
      EXPECT_EQ(finding.error, !finding.message.starts_with("warning: "));
    }
    EXPECT_EQ(report.strict_line, std::nullopt);
    EXPECT_EQ(dir.read(row.name), row.content) << "the document is left as it was";
  }
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file(""))) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    ++entries;
  }
  EXPECT_EQ(entries, rows.size() - 1) << "nothing but the documents";
}

// Every line goes to standard error, and under --strict the count of warnings after them; the
// exit status says whether one is an error.
TEST(CheckCommand, PrintsEveryLineAndExitsOneOnlyForAnError) {
  TempDir dir;
  const std::string warned = dir.write("warned.json", R"({"x": 1})");
  Report failed = check_report({warned});
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_EQ(report_messages(failed, false), warned + ":1:4: warning: unknown key \"x\"\n" + warned +
                                                ":1:8: missing field `scene`\n");

  const std::string sound = dir.write("sound.json", scene_protecting({"alice"}));
  Report quiet = check_report({sound});
  EXPECT_EQ(quiet.exit_status, 0);
  EXPECT_EQ(report_messages(quiet, false), "");

  std::string with_key = scene_protecting({"alice"});
  with_key.insert(1, "\"note\": \"kept\",");
  const std::string noted = dir.write("noted.json", with_key);
  Report warning = check_report({noted});
  EXPECT_EQ(warning.exit_status, 0);
  EXPECT_EQ(report_messages(warning, false), noted + ":1:7: warning: unknown key \"note\"\n");
  EXPECT_EQ(report_text(warning, true), "") << "nothing on standard output without --json";

  Report strict = check_report({noted, "", true});
  EXPECT_EQ(strict.exit_status, 1);
  EXPECT_EQ(report_messages(strict, false), noted + ":1:7: warning: unknown key \"note\"\n" +
                                                noted +
                                                ": 1 warning, which --strict makes errors\n");
  EXPECT_EQ(report_messages(strict, true), "") << "with --json the findings are in the object";
}

}  // namespace
}  // namespace trelis::tool
