// The library's caller check, run by a probe program copied to the path under test.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sandbox_test.hpp"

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
