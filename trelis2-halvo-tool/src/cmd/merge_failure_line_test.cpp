/*
 * Runs merge_policies on real files in a temporary directory and checks which failures
 * merge_failure_line turns into a line. Each row gives the base, the documents given with -a and
 * the output, plus the line expected. A failure to load an added document must produce a line
 * naming that file, while failures that come from the base produce none.
 */
#include "cmd/merge_command.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.hpp"
#include "support/test_lock.hpp"

namespace trelis::tool {
namespace {

using trelis::testing::TempDir;
using trelis::testing::test_lock;

// The line names the document given with -a that failed to load, from the errors merge_policies
// really returns; other failures get none.
TEST(MergeFailureLine, NamesTheDocumentGivenWithA) {
  TempDir dir;
  const std::string valid = dir.write("valid.json", R"({"scene": "sm", "enabled": true,
    "addon": "", "priority": 0, "audit": false, "interactive": "disabled",
    "third_party": false, "version": 1, "modules": {}})");
  const std::string invalid = dir.write("invalid.json", "{\"scene\": ");
  const std::string missing = dir.file("missing.json");
  const std::string output = dir.write("scene.json", "old");
  const std::string fifo = dir.file("vendor.fifo");
  // The FIFO rows check that a special file is refused rather than read, which is why reading it
  // cannot block the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Row {
    const char* name;
    MergeArgs args;
    std::optional<std::string> line;
  };
  const std::vector<Row> rows = {
      {"added invalid",
       {valid, {valid, invalid}, output},
       "merge: " + invalid + " was given with -a"},
      {"added missing",
       {valid, {missing, invalid}, output},
       "merge: " + missing + " was given with -a"},
      {"added a FIFO", {valid, {valid, fifo}, output}, "merge: " + fifo + " was given with -a"},
      {"the base invalid", {invalid, {valid}, output}, std::nullopt},
      {"the base a FIFO", {fifo, {valid}, output}, std::nullopt},
      {"the base missing", {missing, {valid}, output}, std::nullopt},
      {"the base also added", {invalid, {invalid}, output}, std::nullopt},
      {"another output", {valid, {missing}, dir.file("other.json")}, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The empty callback throws away any warnings the merge reports, so only the returned error
    // matters.
    auto merged = merge_policies(
        row.args, output, [](const std::string&) {}, test_lock(dir));
    ASSERT_FALSE(merged.has_value());
    // On a mismatch, the joined error chain is printed so the outermost context can be seen.
    EXPECT_EQ(merge_failure_line(merged.error()), row.line) << merged.error().joined();
  }
}

}  // namespace
}  // namespace trelis::tool
