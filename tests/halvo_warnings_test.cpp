// What a vendor document given to merge contributes nothing with, or must not contribute, is
// named on standard error by merge and as warnings by check; --strict makes each of them an error
// that writes nothing.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sandbox_fixture.hpp"
#include "scene_fixtures.hpp"

namespace trelis::testing {
namespace {

using Lines = std::vector<std::string>;

constexpr const char* kVendor = "/run/vendor.json";

// Prepends the tool's path and runs it at once, returning the run's result rather than the
// argument list.
RunResult tool(Lines args) {
  args.insert(args.begin(), kHalvoTool);
  return run(args);
}

// `text` with the first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // If from is missing, the EXPECT fails the current test but the text comes back unchanged, so
  // the row still runs.
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The lines of `text`.
Lines lines_of(const std::string& text) {
  // Splits on '\n' without keeping it: "a\nb\n" and "a\nb" both give {"a", "b"}, "a\n\nb" gives
  // {"a", "", "b"}, and "" gives no lines.
  Lines lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// One vendor document, what merge says of it, and what check says of it (after the place).
struct Row {
  const char* name;
  std::string vendor;
  std::string merge_line;  // after "merge: /run/vendor.json: "
  std::string check_text;  // after "/run/vendor.json:LINE:COLUMN: "
  bool check_error;        // check refuses it even without --strict
  Lines users;             // the protected users of the scene after the merge without --strict
};

class HalvoWarnings : public SandboxTest {
 protected:
  void SetUp() override {
    // Every test begins with base_, whose only protected user is alice, as the scene document.
    SandboxTest::SetUp();
    sandbox->write_scene(base_);
  }

  // base_ and vendor_ are declared before rows_, so they are initialized first and rows_ can be
  // built from vendor_.
  const std::string base_ = box_scene(true, "disabled", "", R"("alice")");
  const std::string vendor_ = box_scene(true, "disabled", "", R"("bob")");
  const std::vector<Row> rows_ = {
      {"module typo",
       replaced(vendor_, R"("boxctl": {)", R"("box_ctl": {)"),
       R"(module "box_ctl" is not in the base document; nothing of it was merged)",
       R"(warning: module "box_ctl" is not in the base document; nothing of it would be merged)",
       false,
       {"alice"}},
      {"module key with a control character",
       replaced(vendor_, R"("boxctl": {)", R"("box\u001bctl": {)"),
       R"(module "box\u{1b}ctl" is not in the base document; nothing of it was merged)",
       R"(warning: module "box\u{1b}ctl" is not in the base document; nothing of it would be merged)",
       false,
       {"alice"}},
      {"variable typo",
       replaced(vendor_, R"("name": "user_protect")", R"("name": "user_protected")"),
       R"(module "boxctl": variable "user_protected" is not in the base document; nothing of it )"
       "was merged",
       R"(warning: module "boxctl": variable "user_protected" is not in the base document; )"
       "nothing of it would be merged",
       false,
       {"alice"}},
      {"variable of another kind",
       replaced(vendor_, R"({"type": "username", "value": ["bob"]})", R"("bob")"),
       R"(module "boxctl": variable "user_protect" is a list of kind "username" in the base )"
       "document and a text here; nothing of it was merged",
       R"(warning: module "boxctl": variable "user_protect" is a list of kind "username" in the )"
       "base document and a text here; nothing of it would be merged",
       false,
       {"alice"}},
      {"refused user name",
       box_scene(true, "disabled", "", R"("bob", "../../etc")"),
       R"(module "boxctl": variable "user_protect": entry 2: user name "../../etc": it holds "/"; )"
       "it was not merged",
       R"(module "boxctl": variable "user_protect": entry 2: user name "../../etc": it holds "/")",
       true,
       {"alice", "bob"}},
      {"unknown key",
       replaced(vendor_, "{\n", "{\n  \"sceen\": \"demo\",\n"),
       R"(unknown key "sceen" (line 2, column 9); nothing of it was merged)",
       R"(warning: unknown key "sceen")",
       false,
       {"alice", "bob"}},
  };
};

TEST_F(HalvoWarnings, CheckNamesEachAtItsPlaceAndStrictMakesItAnError) {
  for (const Row& row : rows_) {
    SCOPED_TRACE(row.name);
    sandbox->write_file(kVendor, row.vendor);
    const std::regex expected(
        std::string(kVendor) + ":[0-9]+:[0-9]+: " +
        std::regex_replace(row.check_text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"));
    RunResult plain = tool({"check", "-b", kSceneDocument, kVendor});
    EXPECT_EQ(plain.exit_code, row.check_error ? 1 : 0) << plain.err;
    // Without --strict there is exactly one line on standard error, and exit status 1 only for
    // rows that check refuses.
    ASSERT_EQ(lines_of(plain.err).size(), 1U) << plain.err;
    EXPECT_TRUE(std::regex_match(lines_of(plain.err)[0], expected)) << plain.err;
    EXPECT_EQ(plain.out, "");

    RunResult strict = tool({"check", "--strict", "--base-on", kSceneDocument, kVendor});
    EXPECT_EQ(strict.exit_code, 1) << strict.err;
    const Lines lines = lines_of(strict.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines[0], expected)) << strict.err;
    // For warning rows --strict adds one summary line; for rows that are already refused, only the
    // first line is checked.
    if (!row.check_error) {
      EXPECT_EQ(lines, (Lines{lines[0],
                              std::string(kVendor) + ": 1 warning, which --strict makes errors"}));
    }
  }
}

TEST_F(HalvoWarnings, MergeNamesEachOnStandardErrorAndStrictWritesNothing) {
  const Lines merge = {"merge", "-b", kSceneDocument, "-a", kVendor, "-o", kSceneDocument};
  for (const Row& row : rows_) {
    SCOPED_TRACE(row.name);
    // The scene is rewritten for each row, since the merge without --strict below changes it.
    sandbox->write_scene(base_);
    sandbox->write_file(kVendor, row.vendor);
    const std::string warning = std::string("merge: ") + kVendor + ": " + row.merge_line;

    Lines strict_args = merge;
    strict_args.push_back("--strict");
    // --strict runs first, on the untouched base, and must leave it as it was.
    RunResult strict = tool(strict_args);
    EXPECT_EQ(strict.exit_code, 1);
    EXPECT_EQ(strict.err,
              warning + "\nrefusing to save the merged policy: 1 warning and --strict\n");
    EXPECT_EQ(strict.out, "");
    EXPECT_EQ(sandbox->read_scene(), base_) << "the scene untouched";

    RunResult merged = tool(merge);
    EXPECT_EQ(merged.exit_code, 0) << merged.err;
    // The warning is printed without -v.
    EXPECT_EQ(merged.err, warning + "\n") << "always, not only with -v";
    EXPECT_EQ(merged.out, "");
    // The users show what was merged; a row whose warning says nothing was merged keeps only
    // alice.
    EXPECT_EQ(saved_users(sandbox->read_scene()), row.users) << "only what was named left out";
  }
}

// A vendor document that gives no reason for a warning is merged without a word, --strict or not.
TEST_F(HalvoWarnings, ASoundDocumentMergesSilentlyUnderStrict) {
  // The same vendor document as vendor_, unchanged, so it gives no reason for a warning.
  sandbox->write_file(kVendor, box_scene(true, "disabled", "", R"("bob")"));
  RunResult checked = tool({"check", "--strict", "-b", kSceneDocument, kVendor});
  EXPECT_EQ(checked.exit_code, 0) << checked.err;
  EXPECT_EQ(checked.err, "");
  RunResult merged =
      tool({"merge", "--strict", "-b", kSceneDocument, "-a", kVendor, "-o", kSceneDocument});
  EXPECT_EQ(merged.exit_code, 0) << merged.err;
  EXPECT_EQ(merged.err, "");
  // bob is added after alice, and nothing is printed on either run.
  EXPECT_EQ(saved_users(sandbox->read_scene()), (Lines{"alice", "bob"}));
}

}  // namespace
}  // namespace trelis::testing
