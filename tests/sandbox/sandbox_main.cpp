// main() of every sandbox test binary: enter a private mount namespace, then run the tests.
#include <cstdio>
#include <exception>

#include <gtest/gtest.h>

#include "mount_namespace.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  try {
    trelis::testing::enter_private_mount_namespace();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: sandbox tests refuse to run outside the sandbox: %s\n", argv[0],
                 e.what());
    return 1;
  }
  return RUN_ALL_TESTS();
}
