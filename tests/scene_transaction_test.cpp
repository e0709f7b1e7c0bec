// Editors take turns on the scene lock: no update is lost, a waiting editor says so once and
// gives up after its patience, and no other user can hold or delay the lock.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "compiler/compiler.hpp"
#include "sandbox_fixture.hpp"
#include "scene_fixtures.hpp"
#include "second_editor.hpp"
#include "sync/editor_lock.hpp"

namespace trelis::testing {
namespace {

const std::string kWaitingLine =
    "waiting for another editor of the scene document /etc/trelis-scene/scene/qel_boxctl.json";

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

class SceneLockTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    sandbox->write_scene(box_scene());
    sandbox->write_file(kPolicyText, "");
  }
};

TEST_F(SceneLockTest, AnEditorWaitsForTheOtherAndSaysSoOnce) {
  SecondEditor other(*sandbox, "alice");
  auto bob = std::async(std::launch::async, [] {
    return call_library({"--sync", "1", "add_user_protect", "bob"});
  });
  // Bob's edit says that it waits; only then does the other editor go on.
  auto waiting = [&] {
    auto log = syslog->messages();
    return std::count(log.begin(), log.end(), kWaitingLine);
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waiting() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(other.finish(), 0);
  EXPECT_EQ(library_result(bob.get()), 0);

  EXPECT_EQ(saved_users(sandbox->read_scene()), (std::vector<std::string>{"alice", "bob"}));
  EXPECT_EQ(waiting(), 1);
}

TEST_F(SceneLockTest, AnEditorGivesUpAfterItsPatienceAndChangesNothing) {
  SecondEditor other(*sandbox, "alice");
  auto lock = EditorLock::acquire(kSceneLock, std::chrono::milliseconds(100));
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().joined(),
            "gave up waiting for another editor of the scene document "
            "/etc/trelis-scene/scene/qel_boxctl.json: it held the lock too long");
  auto log = syslog->messages();
  EXPECT_EQ(std::count(log.begin(), log.end(), kWaitingLine), 1);
}

// The locks live in a directory of their own under /run, made 0700; the files under /etc stay
// the system's own.
TEST_F(SceneLockTest, TheLockFilesLiveWhereNoOtherUserCanOpenThem) {
  ASSERT_EQ(call({"--sync", "1", "add_user_protect", "alice"}), 0);
  struct stat dir {};
  ASSERT_EQ(::stat(kLockDirectory, &dir), 0);
  EXPECT_EQ(dir.st_mode & 07777, 0700u);
  struct stat file {};
  ASSERT_EQ(::stat("/run/trelis-scene/scene.lock", &file), 0);
  EXPECT_EQ(file.st_mode & 07777, 0600u);
  for (const char* dir_path : {"/etc/trelis-scene/scene", "/etc/trelis-scene/policy"}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir_path)) {
      EXPECT_TRUE(entry.path() == kSceneDocument || entry.path() == kPolicyText) << entry.path();
    }
  }
}

TEST_F(SceneLockTest, AnUnsafeLockDirectoryIsRefused) {
  struct Row {
    const char* name;
    std::string make;  // shell commands that leave /run/trelis-scene unsafe
  };
  const Row rows[] = {
      {"open to others", "mkdir -m 0755 /run/trelis-scene"},
      {"another user's", "mkdir -m 0700 /run/trelis-scene && chown 65534 /run/trelis-scene"},
      {"a link", "mkdir -m 0700 /run/elsewhere && ln -s /run/elsewhere /run/trelis-scene"},
      {"a file", "touch /run/trelis-scene"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RunResult made =
        run({"/bin/sh", "-c", "rm -rf /run/trelis-scene /run/elsewhere && " + row.make});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    syslog.reset();
    syslog.emplace();
    const std::string before = sandbox->read_scene();
    EXPECT_EQ(call({"--sync", "1", "add_user_protect", "alice"}), -100);
    EXPECT_EQ(sandbox->read_scene(), before);
    EXPECT_EQ(syslog->messages(),
              std::vector<std::string>{
                  "failed to add boxctl user protect: refusing the lock directory "
                  "/run/trelis-scene: it must be a directory of user 0 closed to group and others; "
                  "remove it, or make it a directory of user 0 with mode 0700"});
  }
}

// An unprivileged user takes every lock it can reach (flock needs no write permission) and
// keeps it; no editor waits for it.
TEST_F(SceneLockTest, AnotherUserHoldingWhatItCanLockDelaysNoEditor) {
  sandbox->write_file(kBasePolicy, "base");
  sandbox->write_file("/etc/trelis-scene/config.json", R"({"version": 1})");
  sandbox->write_file("/run/merge-add.json", box_scene(true, "disabled", "", R"("carol")"));
  ASSERT_EQ(call({"--sync", "1", "add_user_protect", "alice"}), 0);  // makes the lock files
  const std::string holder = R"(
    for path in /run/trelis-scene /run/trelis-scene/scene.lock /run/trelis-scene/config.lock \
        /etc/trelis-scene /etc/trelis-scene/scene /etc/trelis-scene/policy \
        /etc/trelis-scene/scene/qel_boxctl.json /etc/trelis-scene/policy/qel_boxctl.policy \
        /etc/trelis-scene/config.json /run /etc; do
      exec {fd}<"$path" 2>/dev/null && flock -n "$fd" && echo "holds $path"
    done
    echo ready
    while [ ! -e /run/holder-stop ]; do sleep 0.05; done)";
  auto held = std::async(std::launch::async, [&] {
    return run({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/bin/bash",
                "-c", holder});
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  const std::vector<std::vector<std::string>> editors = {
      {kCallTool, "--sync", "1", "add_user_protect", "bob"},
      {kHalvoTool, "sync", "all"},
      {kHalvoTool, "merge", "-b", kSceneDocument, "-a", "/run/merge-add.json", "-o",
       kSceneDocument},
      {kHalvoTool, "config", "set", "--box-enabled", "true"},
  };
  for (const auto& editor : editors) {
    SCOPED_TRACE(editor[0] + " " + editor[1]);
    auto started = std::chrono::steady_clock::now();
    RunResult done = run(editor);
    EXPECT_EQ(done.exit_code, 0) << done.err;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  }
  sandbox->write_file("/run/holder-stop", "");
  RunResult holder_run = held.get();
  EXPECT_NE(holder_run.out.find("holds /etc/trelis-scene/scene\n"), std::string::npos)
      << holder_run.out << holder_run.err;
  EXPECT_EQ(holder_run.out.find("holds /run/trelis-scene"), std::string::npos) << holder_run.out;
  for (const std::string& line : syslog->messages()) {
    EXPECT_EQ(line.find("waiting for another editor"), std::string::npos) << line;
  }
  EXPECT_EQ(saved_users(sandbox->read_scene()),
            (std::vector<std::string>{"alice", "bob", "carol"}));
}

}  // namespace
}  // namespace trelis::testing
