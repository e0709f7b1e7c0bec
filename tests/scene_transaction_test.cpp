// Editors take turns on the scene lock: no update is lost, a waiting editor says so once and
// gives up after its patience, and no other user can hold or delay the lock.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "compiler/compiler.hpp"
#include "sandbox_fixture.hpp"
#include "scene_fixtures.hpp"
#include "second_editor.hpp"
#include "sync/editor_lock.hpp"

namespace trelis::testing {
namespace {

namespace fs = std::filesystem;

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

constexpr const char* kSceneLockFile = "/run/trelis-scene/scene.lock";
const std::string kGuards = "the scene document /etc/trelis-scene/scene/qel_boxctl.json";
const std::string kGaveUpLine =
    "gave up waiting for another editor of " + kGuards + ": it held the lock too long\n";

// The parent process id of a process, from the fourth field of its /proc stat line (after the
// parenthesised command name, which may hold spaces).
pid_t parent_of(const std::string& pid) {
  std::ifstream stat_file("/proc/" + pid + "/stat");
  std::string line;
  std::getline(stat_file, line);
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return -1;
  std::istringstream fields(line.substr(name_end + 1));
  char state = 0;
  pid_t parent = -1;
  fields >> state >> parent;
  return parent;
}

// The holder of the scene lock names itself in the lock file, its pid and executable, and the
// file names nobody once it lets go.
TEST_F(SceneLockTest, TheHolderNamesItselfInTheLockFile) {
  SecondEditor other(*sandbox, "alice");
  const std::string named = sandbox->read_file(kSceneLockFile);
  const std::size_t end = named.find('\n');
  ASSERT_NE(end, std::string::npos) << named;
  EXPECT_EQ(named.substr(end + 1), std::string(kCallTool) + "\n");
  // The pid is the editor this test started: its parent is this process. (Its /proc exe link
  // would name the emulator when the suite runs under user-mode emulation.)
  const std::string pid = named.substr(0, end);
  EXPECT_EQ(parent_of(pid), ::getpid()) << pid;
  EXPECT_EQ(other.finish(), 0);
  EXPECT_EQ(sandbox->read_file(kSceneLockFile), "");
  struct stat file {};
  ASSERT_EQ(::stat(kSceneLockFile, &file), 0);
  EXPECT_EQ(file.st_mode & 07777, 0600u);
}

// The program waiting behind another editor says so on standard error after a second, naming
// the holder, and goes on when the other lets go; with a --wait that runs out first it also
// names the holder after its error and exits with 75.
TEST_F(SceneLockTest, TheProgramSaysWhomItWaitsFor) {
  sandbox->write_file("/run/merge-add.json", box_scene(true, "disabled", "", R"("carol")"));
  struct Row {
    const char* name;
    std::vector<std::string> command;
  };
  const std::vector<Row> rows = {
      {"sync", {kHalvoTool, "sync", "all", "--wait", "30"}},
      {"merge",
       {kHalvoTool, "merge", "--wait", "30", "-b", kSceneDocument, "-a", "/run/merge-add.json",
        "-o", kSceneDocument}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SecondEditor other(*sandbox, "alice");
    const std::string named = sandbox->read_file(kSceneLockFile);
    const std::string waiting = "trelis2-halvo-tool: waiting for process " +
                                named.substr(0, named.find('\n')) + " (\"" + kCallTool +
                                "\"), another editor of " + kGuards + "\n";
    fs::remove("/run/waiting.err");
    std::string command;
    for (const std::string& word : row.command) command += word + " ";
    auto editor = std::async(std::launch::async, [&] {
      return run({"/bin/bash", "-c", command + "2>/run/waiting.err"});
    });
    // The other editor goes on only once the program has said that it waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(fs::exists("/run/waiting.err") && !sandbox->read_file("/run/waiting.err").empty()) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(other.finish(), 0);
    RunResult done = editor.get();
    EXPECT_EQ(done.exit_code, 0);
    EXPECT_EQ(sandbox->read_file("/run/waiting.err"), waiting);
  }

  // Held past a --wait of two seconds: it says that it waits within them, then gives up.
  SecondEditor other(*sandbox, "bob");
  const std::string named = sandbox->read_file(kSceneLockFile);
  const std::string holder =
      "process " + named.substr(0, named.find('\n')) + " (\"" + kCallTool + "\")";
  const std::string before = sandbox->read_scene();
  RunResult gave_up = run({kHalvoTool, "sync", "--wait", "2", "all"});
  EXPECT_EQ(gave_up.exit_code, 75);
  EXPECT_EQ(gave_up.err, "trelis2-halvo-tool: waiting for " + holder + ", another editor of " +
                             kGuards + "\n" + kGaveUpLine + "trelis2-halvo-tool: " + holder +
                             " holds the lock of " + kGuards + "\n");
  EXPECT_EQ(other.finish(), 0);
}

// --wait 0 fails at once with 75, naming the holder as the lock file names it: its texts are
// quoted as untrusted text, and a file that names nobody says so. Nothing is written.
TEST_F(SceneLockTest, WaitZeroFailsAtOnceNamingTheHolder) {
  sandbox->write_file("/run/merge-add.json", box_scene(true, "disabled", "", R"("carol")"));
  sandbox->write_file(kPolicyText, "old policy text");
  struct Row {
    const char* name;
    std::optional<std::string> content;  // written over the holder's own lines when present
    std::string holder;
  };
  const std::string self = "process " + std::to_string(::getpid()) + " (\"" +
                           fs::read_symlink("/proc/self/exe").string() + "\")";
  const std::vector<Row> rows = {
      {"the holder's own lines", std::nullopt, self},
      {"control characters", "12\x1b]0;x\x07\n/tmp/evil\nname\n",
       R"(process "12\u{1b}]0;x\u{7}" ("/tmp/evil\nname"))"},
      {"a file that names nobody", "", "an editor that did not name itself"},
      {"a long text", "7\n" + std::string(10000, 'x'),
       "process 7 (\"" + std::string(255, 'x') + "\"...)"},
  };
  const std::vector<std::vector<std::string>> commands = {
      {kHalvoTool, "sync", "--wait", "0", "all"},
      {kHalvoTool, "sync", "-a", "--wait=0"},
      {kHalvoTool, "merge", "-b", kSceneDocument, "-a", "/run/merge-add.json", "-o", kSceneDocument,
       "--wait", "0"},
  };
  const std::string before = sandbox->read_scene();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Result<EditorLock> lock = EditorLock::acquire(kSceneLock);
    ASSERT_TRUE(lock.has_value());
    if (row.content) {
      std::ofstream(kSceneLockFile, std::ios::binary | std::ios::trunc) << *row.content;
    }
    for (const auto& command : commands) {
      SCOPED_TRACE(command[1] + " " + command[2]);
      const auto started = std::chrono::steady_clock::now();
      RunResult result = run(command);
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
      EXPECT_EQ(result.exit_code, 75);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, kGaveUpLine + "trelis2-halvo-tool: " + row.holder +
                                " holds the lock of " + kGuards + "\n");
    }
  }
  EXPECT_EQ(sandbox->read_scene(), before);
  EXPECT_EQ(sandbox->read_file(kPolicyText), "old policy text");
  EXPECT_TRUE(sandbox->journal(Standin::Interpreter).empty());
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
