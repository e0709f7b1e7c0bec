// The GoogleTest fixture for tests that run against the fixed system paths.
#pragma once

#include <optional>

#include <gtest/gtest.h>

#include "run.hpp"
#include "sandbox.hpp"
#include "syslog_catcher.hpp"

namespace trelis::testing {

// Each test gets a fresh Sandbox (default Options unless the test overrides sandbox_options())
// and a datagram SyslogCatcher bound at /dev/log. A test may replace or drop the catcher
// (syslog.emplace(SocketKind::Stream), syslog.reset()) or change the sandbox through its methods.
class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  virtual Sandbox::Options sandbox_options() const { return {}; }

  std::optional<Sandbox> sandbox;
  std::optional<SyslogCatcher> syslog;
};

}  // namespace trelis::testing
