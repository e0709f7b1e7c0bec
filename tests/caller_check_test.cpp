// The library's caller check, run by a probe program copied to the path under test.
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "sandbox_fixture.hpp"

using namespace trelis::testing;

namespace {

using CallerCheck = SandboxTest;

TEST_F(CallerCheck, EveryPermittedPathPassesSilently) {
  for (const char* path :
       {"/usr/bin/quandel", "/usr/bin/tansel", "/usr/bin/lindrow", "/usr/bin/brisken",
        "/usr/sbin/lightdm", "/usr/bin/morrick", "/usr/sbin/fenwold", "/usr/sbin/gasker",
        "/usr/sbin/trelis-daemon", "/usr/bin/tansel-qt-desktop"}) {
    SCOPED_TRACE(path);
    sandbox->install_file(TRELIS_CALLER_PROBE, path, 0755);
    RunResult probe = run({path});
    EXPECT_EQ(probe.exit_code, 0) << probe.err;
    EXPECT_EQ(probe.out, "permitted\n");
  }
  EXPECT_TRUE(syslog->records().empty());
}

TEST_F(CallerCheck, AnyOtherPathIsRefusedAndLoggedWithItsPath) {
  // Near misses: a trailing character, another directory, another case, a prefix.
  for (const char* path : {"/usr/bin/tansel2", "/usr/sbin/tansel", "/usr/bin/Tansel",
                           "/usr/bin/tanse", "/usr/bin/lightdm", "/usr/bin/tansel-qt"}) {
    SCOPED_TRACE(path);
    syslog.reset();
    syslog.emplace();
    sandbox->install_file(TRELIS_CALLER_PROBE, path, 0755);
    RunResult probe = run({path});
    EXPECT_EQ(probe.exit_code, 0) << probe.err;
    EXPECT_EQ(probe.out, "refused\n");
    EXPECT_EQ(syslog->messages(),
              std::vector<std::string>{std::string("boxctl: unauthorized caller ") + path});
    ASSERT_EQ(syslog->records().size(), 1u);
    EXPECT_EQ(parse_record(syslog->records()[0].bytes)->priority, 46);
  }
}

}  // namespace

namespace {

// In a new PID namespace that still sees the outer /proc, the process's own pid names another
// process there; the check reads the link of the process itself.
TEST_F(CallerCheck, ItNamesTheCallingProcessInAnotherPidNamespace) {
  for (const char* path : {"/usr/bin/tansel", "/usr/bin/tansel2"}) {
    SCOPED_TRACE(path);
    sandbox->install_file(TRELIS_CALLER_PROBE, path, 0755);
    RunResult probe = run({"/usr/bin/unshare", "--pid", "--fork", path});
    EXPECT_EQ(probe.exit_code, 0) << probe.err;
    EXPECT_EQ(probe.out, std::string(path) == "/usr/bin/tansel" ? "permitted\n" : "refused\n");
  }
}

// An upgrade replaces a permitted program's file while it runs: the kernel then shows its path
// with " (deleted)", and it is still the permitted program. A program whose path really ends in
// those words is not.
TEST_F(CallerCheck, AProgramReplacedSinceItStartedKeepsItsPermission) {
  sandbox->install_file(TRELIS_CALLER_PROBE, "/usr/bin/tansel", 0755);
  auto probe = std::async(std::launch::async, [] {
    return run({"/usr/bin/tansel", "--after", "/run/upgraded"});
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(::unlink("/usr/bin/tansel"), 0);
  sandbox->install_file(TRELIS_CALLER_PROBE, "/usr/bin/tansel", 0755);
  sandbox->write_file("/run/upgraded", "");
  RunResult replaced = probe.get();
  EXPECT_EQ(replaced.exit_code, 0) << replaced.err;
  EXPECT_EQ(replaced.out, "permitted\n");

  sandbox->install_file(TRELIS_CALLER_PROBE, "/usr/bin/tansel (deleted)", 0755);
  RunResult named = run({"/usr/bin/tansel (deleted)"});
  EXPECT_EQ(named.out, "refused\n");
  EXPECT_EQ(syslog->messages(),
            std::vector<std::string>{"boxctl: unauthorized caller /usr/bin/tansel (deleted)"});
}

// A refused path can hold a line break; the log line escapes it, so no one forges a line.
TEST_F(CallerCheck, ARefusedPathCannotForgeALogLine) {
  const std::string path = "/usr/bin/x\nboxctl: all is well";
  sandbox->install_file(TRELIS_CALLER_PROBE, path, 0755);
  RunResult probe = run({path});
  EXPECT_EQ(probe.out, "refused\n");
  EXPECT_EQ(
      syslog->messages(),
      std::vector<std::string>{"boxctl: unauthorized caller /usr/bin/x\\nboxctl: all is well"});
}

}  // namespace
