// Library edits killed at random moments, and edits on a full disk or a read-only file system:
// the scene document and the policy text always hold their old or their new content whole, and
// the temporary files of killed writers do not pile up.
//
// Temporary files: a commit stages ".<name>.tmpXXXXXXXXXXXX" beside each of the two files and
// renames it into place. A writer killed in between leaves its own staged files behind; the next
// commit, which holds the scene lock like every writer of the two files, removes them first. So
// after any kill there is at most one temporary file beside each file, and none after a commit.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "policy/compiler.hpp"
#include "policy/policy_json.hpp"
#include "sandbox_test.hpp"
#include "scene_fixtures.hpp"

namespace trelis::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr const char* kSceneRoot = "/etc/trelis-scene";
constexpr const char* kSceneDir = "/etc/trelis-scene/scene";
constexpr const char* kPolicyDir = "/etc/trelis-scene/policy";
constexpr unsigned kSeed = 20240611;
constexpr int kKillTrials = 200;

// The names of the temporary files (".<name>.tmp...") in `dir`.
Lines temporaries_in(const std::string& dir) {
  Lines names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename();
    if (name.starts_with(".") && name.find(".tmp") != std::string::npos) names.push_back(name);
  }
  return names;
}

std::vector<BoxItem>& boxes_of(Policy& policy) {
  return std::get<vars::Box>(find_variable(*find_in(policy.modules, "boxctl"), "box_list")->value)
      .value;
}

std::vector<std::string>& users_of(Policy& policy) {
  return std::get<vars::Username>(
             find_variable(*find_in(policy.modules, "boxctl"), "user_protect")->value)
      .value;
}

// One library edit: the call tool's arguments, and the same change made to a document.
struct Edit {
  Lines args;
  std::function<void(Policy&)> apply;
};

// The edits of the trials in turn: a new hidden box, a new protected user, a module status.
Edit edit_number(int i) {
  std::string n = std::to_string(i);
  switch (i % 3) {
    case 0:
      return {{"set_attr", "alice", "b" + n, "1"}, [n](Policy& p) {
                boxes_of(p).push_back(BoxItem{"alice", "b" + n, true});
              }};
    case 1:
      return {{"add_user_protect", "u" + n}, [n](Policy& p) { users_of(p).push_back("u" + n); }};
    default: {
      int status = (i / 3) % 4;
      return {{"set_module_status", std::to_string(status)}, [status](Policy& p) {
                Module& box = *find_in(p.modules, "boxctl");
                box.enabled = status != 0;
                box.interactive = status == 2   ? Interactive::Authorize
                                  : status == 3 ? Interactive::Notice
                                                : Interactive::Disabled;
              }};
    }
  }
}

struct Files {
  std::string scene;
  std::string policy;
};

Files files_on_disk(const Sandbox& sandbox) {
  return {sandbox.read_scene(), sandbox.read_file(kPolicyText)};
}

// What a commit of `policy` writes.
Files files_of(const Policy& policy) {
  return {serialize_policy(policy).value(), render_text(build_context(policy))};
}

// Starts the call tool with `args`, its output discarded; returns its process id.
pid_t start_call(const Lines& args) {
  std::vector<std::string> argv{kCallTool};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> c_argv;
  for (std::string& arg : argv) c_argv.push_back(arg.data());
  c_argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(c_argv[0], c_argv.data());
    ::_exit(127);
  }
  return pid;
}

// The longest of a few uninterrupted edits, in microseconds: the window the kills fall into.
long call_duration_us(int first_edit) {
  long longest = 0;
  for (int i = first_edit; i < first_edit + 3; ++i) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(call(edit_number(i).args), 0);
    auto took = std::chrono::steady_clock::now() - start;
    longest = std::max<long>(longest,
                             std::chrono::duration_cast<std::chrono::microseconds>(took).count());
  }
  return longest;
}

class CrashSafetyTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    sandbox->write_file(kBasePolicy, "base");
    sandbox->set_framework_status("1");
    sandbox->write_scene(box_scene(false, "disabled", box("alice", "a", false), R"("root")"));
    sandbox->write_file(kPolicyText, files_of(parse_policy(sandbox->read_scene()).value()).policy);
  }
};

TEST_F(CrashSafetyTest, KilledEditsLeaveEachFileOldOrNewAndNoPileOfTemporaries) {
  // Numbers of the edits used to time a call come after those of the trials.
  const long window_us = call_duration_us(3 * kKillTrials);
  std::mt19937 rng(kSeed);
  std::uniform_int_distribution<long> delay_us(0, window_us);

  int killed = 0, corrupt = 0, split = 0, temporaries_left = 0;
  for (int trial = 0; trial < kKillTrials; ++trial) {
    const Files before = files_on_disk(*sandbox);
    const Edit edit = edit_number(trial);
    Policy next = parse_policy(before.scene).value();
    edit.apply(next);
    const Files after = files_of(next);

    long delay = delay_us(rng);
    pid_t pid = start_call(edit.args);
    ASSERT_GT(pid, 0);
    ::usleep(static_cast<useconds_t>(delay));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) ++killed;

    SCOPED_TRACE("trial " + std::to_string(trial) + ", killed after " + std::to_string(delay) +
                 " us: " + edit.args[0]);
    const Files now = files_on_disk(*sandbox);
    bool scene_ok = now.scene == before.scene || now.scene == after.scene;
    bool policy_ok = now.policy == before.policy || now.policy == after.policy;
    EXPECT_TRUE(scene_ok) << now.scene;
    EXPECT_TRUE(policy_ok) << now.policy;
    if (!scene_ok || !policy_ok) {
      ++corrupt;
      continue;
    }
    if (now.scene == after.scene && now.policy != after.policy) ++split;
    for (const char* dir : {kSceneDir, kPolicyDir}) {
      Lines left = temporaries_in(dir);
      EXPECT_LE(left.size(), 1u) << dir << " holds the temporary files of several writers";
      temporaries_left += static_cast<int>(left.size());
    }
  }
  std::printf(
      "kill trials: %d (%d killed before they finished, window %ld us), corrupt: %d, "
      "scene and policy text from different commits: %d, temporary files left by a "
      "kill: %d\n",
      kKillTrials, killed, window_us, corrupt, split, temporaries_left);
  EXPECT_EQ(corrupt, 0);

  // The next edit removes what killed writers left and brings the two files together again.
  ASSERT_EQ(call(edit_number(3 * kKillTrials + 3).args), 0);
  EXPECT_EQ(temporaries_in(kSceneDir), Lines{});
  EXPECT_EQ(temporaries_in(kPolicyDir), Lines{});
  Files now = files_on_disk(*sandbox);
  EXPECT_EQ(now.policy, files_of(parse_policy(now.scene).value()).policy);
}

// A mount over /etc/trelis-scene made by a test, removed when the guard goes.
class SceneMount {
 public:
  SceneMount(const char* source, const char* type, unsigned long flags, const char* data) {
    fs::create_directories(kSceneRoot);
    if (::mount(source, kSceneRoot, type, flags, data) != 0)
      throw std::runtime_error(std::string("mounting on ") + kSceneRoot + " failed");
  }
  ~SceneMount() { ::umount2(kSceneRoot, MNT_DETACH); }
  SceneMount(const SceneMount&) = delete;
  SceneMount& operator=(const SceneMount&) = delete;
};

constexpr const char* kFiller = "/etc/trelis-scene/filler";
constexpr off_t kPage = 4096;

// Fills the file system of /etc/trelis-scene, then frees `free_pages` pages again.
void fill_disk(off_t free_pages) {
  int fd = ::open(kFiller, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  std::string block(kPage, 'x');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  ASSERT_EQ(errno, ENOSPC);
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  off_t kept = st.st_size / kPage * kPage - free_pages * kPage;
  ASSERT_EQ(::ftruncate(fd, std::max<off_t>(kept, 0)), 0);
  ::close(fd);
}

struct FullDiskRow {
  const char* name;
  off_t free_pages;
  const char* failure;  // the end of the logged chain
};

// A full disk fails the call with its chain and code 1 and changes neither file, also when only
// the policy text no longer fits; once there is room again, the same call succeeds.
TEST_F(CrashSafetyTest, FullDiskChangesNeitherFile) {
  const FullDiskRow rows[] = {
      {"no room at all", 0, "failed to save json data: No space left on device (os error 28)"},
      {"room for the scene document only", 1,
       "failed to save policy data: No space left on device (os error 28)"},
  };
  for (const FullDiskRow& row : rows) {
    SCOPED_TRACE(row.name);
    SceneMount tiny("tmpfs", "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755");
    sandbox->write_scene(box_scene());
    sandbox->write_file(kPolicyText, files_of(parse_policy(box_scene()).value()).policy);
    const Files before = files_on_disk(*sandbox);
    fill_disk(row.free_pages);

    syslog.emplace();
    EXPECT_EQ(call({"set_attr", "alice", "work", "1"}), 1);
    EXPECT_EQ(syslog->messages(), Lines{std::string("when updating box list: ") + row.failure});
    const Files now = files_on_disk(*sandbox);
    EXPECT_EQ(now.scene, before.scene);
    EXPECT_EQ(now.policy, before.policy);
    EXPECT_EQ(temporaries_in(kSceneDir), Lines{});
    EXPECT_EQ(temporaries_in(kPolicyDir), Lines{});

    ASSERT_EQ(::unlink(kFiller), 0);
    EXPECT_EQ(call({"set_attr", "alice", "work", "1"}), 0);
    EXPECT_EQ(saved_boxes(sandbox->read_scene()), (std::vector<BoxItem>{{"alice", "work", true}}));
  }
}

TEST_F(CrashSafetyTest, ReadOnlyFileSystemChangesNeitherFile) {
  sandbox->write_scene(box_scene());
  sandbox->write_file(kPolicyText, files_of(parse_policy(box_scene()).value()).policy);
  const Files before = files_on_disk(*sandbox);
  {
    SceneMount bind(kSceneRoot, nullptr, MS_BIND, nullptr);
    ASSERT_EQ(::mount(nullptr, kSceneRoot, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    EXPECT_EQ(call({"set_attr", "alice", "work", "1"}), 1);
    EXPECT_EQ(syslog->messages(),
              Lines{"when updating box list: failed to save json data: Read-only file system (os "
                    "error 30)"});
    const Files now = files_on_disk(*sandbox);
    EXPECT_EQ(now.scene, before.scene);
    EXPECT_EQ(now.policy, before.policy);
  }
  EXPECT_EQ(call({"set_attr", "alice", "work", "1"}), 0);
  EXPECT_EQ(saved_boxes(sandbox->read_scene()), (std::vector<BoxItem>{{"alice", "work", true}}));
  EXPECT_EQ(temporaries_in(kSceneDir), Lines{});
}

}  // namespace
}  // namespace trelis::testing
