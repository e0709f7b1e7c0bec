#include "io/patient_lock.hpp"

#include <chrono>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include "support/temp_dir.hpp"

namespace trelis {
namespace {

using namespace std::chrono_literals;

Fd open_lock(const std::string& path) {
  return Fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
}

// A free lock is taken at once; a held one is waited for, pause by pause, as long as the
// patience lasts, and then given up (told once); released, it is free again.
TEST(PatientLockTest, WaitsForAHeldLockAsLongAsItsPatienceLasts) {
  testing::TempDir dir;
  const std::string path = dir.file("lock");
  auto held = HeldLock::take(open_lock(path), path, Patience(0ms));
  ASSERT_TRUE(held && *held);

  int waits = 0;
  int gave_up = 0;
  Patience patience(100ms, 10ms);
  patience.waiting = [&](std::chrono::milliseconds) { ++waits; };
  patience.gave_up = [&] { ++gave_up; };
  const auto start = std::chrono::steady_clock::now();
  auto other = HeldLock::take(open_lock(path), path, patience);
  ASSERT_TRUE(other);
  EXPECT_FALSE(*other);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  EXPECT_GE(waits, 2);
  EXPECT_EQ(gave_up, 1);

  held->reset();
  auto again = HeldLock::take(open_lock(path), path, Patience(0ms));
  ASSERT_TRUE(again && *again);
}

}  // namespace
}  // namespace trelis
