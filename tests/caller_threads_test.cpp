// A caller's threads and forks meet the library: a thread cancelled at any moment of an edit
// ends without taking its process, a descriptor, a temporary file or the lock with it, and a
// child forked in the middle of an edit does not keep the lock.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "sandbox_fixture.hpp"
#include "scene_fixtures.hpp"
#include "second_editor.hpp"
#include "sync/editor_lock.hpp"

namespace trelis::testing {
namespace {

constexpr const char* kProbe = "/usr/bin/quandel";  // a permitted program

class CallerThreadsTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    sandbox->write_scene(box_scene());
    sandbox->write_file(kPolicyText, "");
    sandbox->install_file(TRELIS_CANCEL_PROBE, kProbe, 0755);
  }

  // The probe's verdict: it lived (exit status 0, no signal) and found nothing left behind.
  static void expect_lived(const RunResult& probe, const std::string& first_line) {
    EXPECT_EQ(probe.signal, 0) << probe.err;
    EXPECT_EQ(probe.exit_code, 0) << probe.out << probe.err;
    EXPECT_EQ(probe.out, first_line + "\nok\n") << probe.err;
  }

  void expect_lock_free() {
    auto lock = EditorLock::acquire(kSceneLock, std::chrono::milliseconds(0));
    EXPECT_TRUE(lock) << lock.error().joined();
  }
};

// The wait for the lock is where a cancellation acts at once: the edit ends there, before it
// read anything.
TEST_F(CallerThreadsTest, AThreadCancelledWhileWaitingForTheLockEndsThere) {
  {
    SecondEditor other(*sandbox, "alice");
    expect_lived(run({kProbe, "waiting"}), "cancelled");
    EXPECT_EQ(other.finish(), 0);
  }
  EXPECT_EQ(saved_users(sandbox->read_scene()), std::vector<std::string>{"alice"});
  EXPECT_NE(sandbox->read_scene().find(R"("enabled": true)"), std::string::npos);
  expect_lock_free();
}

// A caller whose threads use the asynchronous cancellation type: the wait takes the cancellation
// as a deferred one, and a cancellation that arrived in the middle of an edit acts when the edit
// has given the thread back its own state; the thread always keeps its own type, and the process
// lives.
TEST_F(CallerThreadsTest, AnAsynchronouslyCancellableCallerLivesOn) {
  {
    SecondEditor other(*sandbox, "alice");
    expect_lived(run({kProbe, "waiting", "async"}), "cancelled");
    EXPECT_EQ(other.finish(), 0);
  }
  EXPECT_EQ(saved_users(sandbox->read_scene()), std::vector<std::string>{"alice"});
  expect_lock_free();

  sandbox->write_scene(box_scene(false));
  sandbox->hold(kMerge);
  RunResult holding = run({kProbe, "holding", "async"});
  sandbox->release(kMerge);
  expect_lived(holding, "cancelled");
  EXPECT_NE(sandbox->read_scene().find(R"("enabled": true)"), std::string::npos);

  sandbox->write_scene(box_scene(false));
  expect_lived(run({kProbe, "waited", "async"}), "not cancelled");
  EXPECT_NE(sandbox->read_scene().find(R"("enabled": true)"), std::string::npos);
  expect_lock_free();
}

// Elsewhere the edit goes on to its end and the cancellation acts at the caller's next
// cancellation point: a cancellation inside the merge, or from inside the close(2) of the lock
// (which would end the process if it acted there), leaves a finished edit.
TEST_F(CallerThreadsTest, AThreadCancelledInTheMiddleOfAnEditFinishesItFirst) {
  sandbox->write_scene(box_scene(false));
  sandbox->hold(kMerge);
  RunResult holding = run({kProbe, "holding"});
  sandbox->release(kMerge);
  expect_lived(holding, "cancelled");
  EXPECT_NE(sandbox->read_scene().find(R"("enabled": true)"), std::string::npos);

  sandbox->write_scene(box_scene(false));
  expect_lived(run({kProbe, "close"}), "cancelled");
  EXPECT_NE(sandbox->read_scene().find(R"("enabled": true)"), std::string::npos);
  expect_lock_free();
}

// Cancellations at random moments of edits of a large scene: the process always lives, and
// after each the probe finds every descriptor closed, no temporary file, the lock free and each
// file wholly old or wholly new. How many rounds find a cancellation that acts in the middle of
// an edit (the fault this case is for: the exports' guard left out, measured in docs/ci.md): with
// the sanitizers every round that lands in an edit trips them, and the first 6 rounds found it
// in 30 of 30 tries, so they run 20; without them only a leftover descriptor or an ended process
// tells, found between round 18 and 221 in 9 of 10 tries, so the plain suite runs 300. Under
// emulation, where an edit takes ten times as long, 30.
TEST_F(CallerThreadsTest, CancellationsAtRandomMomentsLeaveNothingHalfDone) {
  std::string users;
  for (int i = 0; i < 20000; ++i) users += (i ? ", \"user" : "\"user") + std::to_string(i) + "\"";
  sandbox->write_scene(box_scene(true, "disabled", "", users));
#if defined(__SANITIZE_ADDRESS__)
  const std::string rounds = "20";
#else
  const std::string rounds = std::getenv("TRELIS_TEST_UNDER_EMULATION") ? "30" : "300";
#endif
  RunResult probe = run({kProbe, "random", rounds});
  EXPECT_EQ(probe.signal, 0) << probe.err;
  EXPECT_EQ(probe.exit_code, 0) << probe.out << probe.err;
  EXPECT_TRUE(probe.out.starts_with("rounds " + rounds + " cancelled ")) << probe.out;
  EXPECT_TRUE(probe.out.ends_with("\nok\n")) << probe.out;
  expect_lock_free();
}

// A caller forks while its thread holds the lock in the middle of an edit; the child sleeps on.
// The lock is free as soon as the edit returns.
TEST_F(CallerThreadsTest, AForkedChildDoesNotKeepTheLock) {
  sandbox->hold(kMerge);
  RunResult forked = run({kProbe, "fork"});
  sandbox->release(kMerge);
  expect_lived(forked, "lock free");
}

}  // namespace
}  // namespace trelis::testing
