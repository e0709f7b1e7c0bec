/*
 * Creates the sandbox before the catcher binds /dev/log, and releases them in reverse order.
 */
#include "sandbox_fixture.hpp"

namespace trelis::testing {

void SandboxTest::SetUp() {
  sandbox.emplace(sandbox_options());
  syslog.emplace(SocketKind::Datagram, "/dev/log");
}

void SandboxTest::TearDown() {
  syslog.reset();
  sandbox.reset();
}

}  // namespace trelis::testing
