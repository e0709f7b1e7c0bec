// Editors in different processes at the same time lose no update.
#include <algorithm>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "policy/compiler.hpp"
#include "sandbox_test.hpp"
#include "scene_fixtures.hpp"
#include "sync/scene_lock.hpp"

namespace trelis::testing {
namespace {

TEST_F(SandboxTest, ConcurrentEditorsLoseNoUpdate) {
  constexpr int kEditsEach = 15;
  sandbox->write_scene(box_scene());
  sandbox->write_file(kPolicyText, "");
  sandbox->write_file(kBasePolicy, "base");
  sandbox->set_framework_status("1");

  // Two shells, each adding its own boxes one call at a time, started together.
  auto loop = [&](const std::string& user) {
    return "for i in $(seq " + std::to_string(kEditsEach) + "); do " + kCallTool + " set_attr " +
           user + " box$i 1 >/dev/null || exit 1; done";
  };
  RunResult both =
      run({"/bin/bash", "-c",
           "(" + loop("alice") + ") & a=$!; (" + loop("bob") + ") & b=$!; wait $a && wait $b"});
  ASSERT_EQ(both.exit_code, 0) << both.err;

  std::vector<BoxItem> boxes = saved_boxes(sandbox->read_scene());
  ASSERT_EQ(boxes.size(), 2u * kEditsEach);
  for (const char* user : {"alice", "bob"}) {
    for (int i = 1; i <= kEditsEach; ++i) {
      BoxItem item{user, "box" + std::to_string(i), true};
      EXPECT_NE(std::find(boxes.begin(), boxes.end(), item), boxes.end()) << item.debug();
    }
  }
  Policy saved = parse_policy(sandbox->read_scene()).value();
  EXPECT_EQ(sandbox->read_file(kPolicyText), render_text(build_context(saved)));
  auto calls = sandbox->journal(Standin::Interpreter);
  ASSERT_EQ(calls.size(), 4u * kEditsEach);
  for (std::size_t i = 0; i < calls.size(); i += 2) {
    EXPECT_EQ(calls[i], "compileSectionPolicy demo demo_boxctl");
    EXPECT_EQ(calls[i + 1], "deployPolicy");
  }
}

}  // namespace
}  // namespace trelis::testing

namespace trelis::testing {
namespace {

// Holds the scene directory's lock as another editor would.
class OtherEditor {
 public:
  OtherEditor() : fd_(::open("/etc/trelis-scene/scene", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
  }
  ~OtherEditor() { ::close(fd_); }

 private:
  int fd_;
};

TEST_F(SandboxTest, AnEditorWaitsForTheOtherAndSaysSoOnce) {
  sandbox->write_scene(box_scene());
  sandbox->write_file(kPolicyText, "");
  std::optional<OtherEditor> other{std::in_place};
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other.reset();
  });
  EXPECT_EQ(call({"--sync", "1", "add_user_protect", "alice"}), 0);
  release.join();
  EXPECT_EQ(saved_users(sandbox->read_scene()), std::vector<std::string>{"alice"});
  auto log = syslog->messages();
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "waiting for another editor of the scene in /etc/trelis-scene/scene"),
            1);
}

TEST_F(SandboxTest, AnEditorGivesUpAfterItsPatienceAndChangesNothing) {
  sandbox->write_scene(box_scene());
  OtherEditor other;
  auto lock = SceneLock::acquire(kSceneDocument, std::chrono::milliseconds(100));
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().joined(),
            "gave up waiting for the lock on the scene directory /etc/trelis-scene/scene: "
            "another editor held it too long");
  EXPECT_EQ(syslog->messages(),
            std::vector<std::string>{
                "waiting for another editor of the scene in /etc/trelis-scene/scene"});
}

}  // namespace
}  // namespace trelis::testing
