#include "cmd/failure_report.hpp"

#include <gtest/gtest.h>

#include "error/error.hpp"

namespace trelis::tool {
namespace {

TEST(FailureReport, LogLineIsThePrefixAndTheReportRendering) {
  Error one = Error::scene(SceneError::of(SceneErrorKind::SyncPolicy));
  EXPECT_EQ(failure_log_line(one), "failed to run command: failed to sync policy");

  Error three = Error::json("expected value at line 1 column 1")
                    .context("failed to deserialize policy")
                    .context("failed to load base_on policy from /tmp/a.json");
  EXPECT_EQ(failure_log_line(three),
            "failed to run command: failed to load base_on policy from /tmp/a.json\n\n"
            "Caused by:\n"
            "    0: failed to deserialize policy\n"
            "    1: expected value at line 1 column 1");
}

// What a document or a command line put into the chain reaches the log with its control
// characters escaped; the layout of the report keeps its line breaks.
TEST(FailureReport, EscapesTheControlCharactersOfEveryText) {
  Error error = Error::io(2, "open", "/tmp/\x1b[2Jx")
                    .context("failed to load base_on policy from /tmp/\x1b[2Jx\r\xc2\x9b");
  EXPECT_EQ(failure_log_line(error),
            "failed to run command: failed to load base_on policy from /tmp/\\u{1b}[2Jx\\r"
            "\\u{9b}\n\nCaused by:\n    No such file or directory (os error 2)");
}

// The line beside a chain names the file only when an element of the chain is about it.
TEST(FailureReport, FileLineNamesTheFileTheChainIsAbout) {
  const std::string scene = "/etc/trelis-scene/scene/qel_boxctl.json";
  EXPECT_EQ(named_file_line(Error::io(21, "read", scene), "sync", "scene document", scene),
            "sync: the scene document is " + scene);
  EXPECT_EQ(named_file_line(Error::json("bad").about_file(scene), "sync", "scene document", scene),
            "sync: the scene document is " + scene);
  EXPECT_EQ(named_file_line(Error::io(2, "open", "/etc/trelis-scene/policy"), "sync",
                            "scene document", scene),
            std::nullopt);
  EXPECT_EQ(named_file_line(Error::scene(SceneError::of(SceneErrorKind::SyncPolicy)), "sync",
                            "scene document", scene),
            std::nullopt);
}

}  // namespace
}  // namespace trelis::tool
