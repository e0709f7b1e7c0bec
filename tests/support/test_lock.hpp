// A lock of the tests' own, for the commands that take one.
#pragma once

#include "support/temp_dir.hpp"
#include "sync/editor_lock.hpp"

namespace trelis::testing {

// The lock file "test.lock" in `dir`; the name is valid while `dir` lives.
inline LockName test_lock(const TempDir& dir) {
  return {dir.path().c_str(), "test.lock", "the test's files"};
}

}  // namespace trelis::testing
