#include "cmd/failure_report.hpp"

#include <gtest/gtest.h>

#include "error/scene_error.hpp"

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

}  // namespace
}  // namespace trelis::tool
