#include "cmd/lock_wait_notice.hpp"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace trelis::tool {
namespace {

const LockName kLock{"/run/locks", "test.lock", "the test file"};

// The wait each --wait gives the lock, what it says while waiting and after giving up, and the
// exit status: 75 only when a --wait ran out; an edit that got the lock adds nothing.
TEST(LockWaitNotice, SaysWhomItWaitsForAndChoosesTheExitStatus) {
  struct Row {
    const char* name;
    std::optional<int> seconds;
    bool gave_up;
    int exit_status;
  };
  const std::vector<Row> rows = {
      {"default patience, got the lock", std::nullopt, false, 1},
      {"default patience, gave up", std::nullopt, true, 1},
      {"--wait 0, gave up", 0, true, kLockHeld},
      {"--wait 5, got the lock", 5, false, 1},
  };
  const LockHolder holder{"42", "/usr/bin/tansel"};
  const std::string waiting =
      "trelis2-halvo-tool: waiting for process 42 (\"/usr/bin/tansel\"), another editor of the "
      "test file\n";
  const std::string holds =
      "trelis2-halvo-tool: process 42 (\"/usr/bin/tansel\") holds the lock of the test file\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::ostringstream err;
    LockWaitNotice notice(row.seconds, err);
    LockWait wait = notice.wait();
    EXPECT_EQ(wait.patience, row.seconds ? std::chrono::seconds(*row.seconds) : kLockPatience);
    EXPECT_EQ(wait.notice_after, std::chrono::seconds(1));
    wait.waiting(kLock, holder);
    EXPECT_EQ(err.str(), waiting);
    if (row.gave_up) wait.gave_up(kLock, holder);
    EXPECT_EQ(notice.after_failure(1), row.exit_status);
    EXPECT_EQ(err.str(), waiting + (row.gave_up ? holds : ""));
  }
}

}  // namespace
}  // namespace trelis::tool
