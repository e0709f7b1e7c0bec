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

#include "compiler/compiler.hpp"
#include "document/policy_json.hpp"
#include "sandbox_fixture.hpp"
#include "scene_fixtures.hpp"

namespace trelis::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr const char* kSceneRoot = "/etc/trelis-scene";
constexpr const char* kSceneDir = "/etc/trelis-scene/scene";
constexpr const char* kPolicyDir = "/etc/trelis-scene/policy";
constexpr unsigned kSeed = 20240611;
constexpr int kKillTrials = 200;  // library edits; the program has its own below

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

// The three files the program writes.
struct ProgramFiles {
  std::string scene;
  std::string policy;
  std::string config;
};

constexpr const char* kConfig = "/etc/trelis-scene/config.json";

Files files_on_disk(const Sandbox& sandbox) {
  return {sandbox.read_scene(), sandbox.read_file(kPolicyText)};
}

// What a commit of `policy` writes.
Files files_of(const Policy& policy) {
  return {serialize_policy(policy).value(), render_text(build_context(policy))};
}

// Starts `program` with `args`, its output discarded; returns its process id.
pid_t start(const std::string& program, const Lines& args) {
  std::vector<std::string> argv{program};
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

// Starts `program` with `args` and kills it with SIGKILL after `delay_us` microseconds; true
// when the kill ended it before it finished.
bool run_and_kill(const std::string& program, const Lines& args, long delay_us) {
  pid_t pid = start(program, args);
  if (pid < 0) throw std::runtime_error("fork failed");
  ::usleep(static_cast<useconds_t>(delay_us));
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status);
}

// How long `program` with `args` takes when left alone, in microseconds.
long duration_us(const std::string& program, const Lines& args) {
  auto start = std::chrono::steady_clock::now();
  RunResult result = run([&] {
    Lines argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }());
  EXPECT_EQ(result.exit_code, 0) << result.err;
  auto took = std::chrono::steady_clock::now() - start;
  return std::chrono::duration_cast<std::chrono::microseconds>(took).count();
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
    if (run_and_kill(kCallTool, edit.args, delay)) ++killed;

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

// One run of the program, and what it makes of the files: each function gives a file's content
// after an uninterrupted run from the given contents.
struct ProgramRun {
  Lines args;
  std::function<ProgramFiles(const ProgramFiles&)> after;
};

ProgramFiles program_files(const Sandbox& sandbox) {
  return {sandbox.read_scene(), sandbox.read_file(kPolicyText), sandbox.read_file(kConfig)};
}

constexpr int kProgramKillTrials = 150;

// The program's merge, sync and config set killed at random moments: the scene document, the
// policy text and the configuration file each hold their old or their new content.
TEST_F(CrashSafetyTest, KilledProgramRunsLeaveEachFileOldOrNewAndNoPileOfTemporaries) {
  sandbox->write_file("/etc/trelis-merge/base.json", box_scene(true, "disabled", "", R"("root")"));
  sandbox->write_file("/etc/trelis-merge/a.json",
                      box_scene(true, "disabled", box("alice", "a", true), R"("alice")"));
  sandbox->write_file("/etc/trelis-merge/b.json",
                      box_scene(true, "authorize", box("bob", "b", false), R"("bob")"));
  sandbox->write_file(kConfig, R"({"version": 1})");
  auto merge = [](const char* layer) {
    return Lines{"merge",
                 "-b",
                 "/etc/trelis-merge/base.json",
                 "-a",
                 std::string("/etc/trelis-merge/") + layer,
                 "-o",
                 kSceneDocument};
  };
  auto config_set = [](const char* value) {
    return Lines{"config", "set", "--box-enabled", value};
  };

  // What each merge and config set writes, and how long the runs take when left alone.
  long window_us = 0;
  auto settle = [&](const Lines& args, std::string (*file)(const Sandbox&)) {
    window_us = std::max(window_us, duration_us(kHalvoTool, args));
    return file(*sandbox);
  };
  auto scene = [](const Sandbox& s) { return s.read_scene(); };
  auto config = [](const Sandbox& s) { return s.read_file(kConfig); };
  const std::string merged[] = {settle(merge("a.json"), scene), settle(merge("b.json"), scene)};
  const std::string configs[] = {settle(config_set("true"), config),
                                 settle(config_set("false"), config)};
  window_us = std::max(window_us, duration_us(kHalvoTool, {"sync", "all"}));

  const ProgramRun runs[] = {
      {merge("a.json"),
       [&](ProgramFiles f) {
         f.scene = merged[0];
         return f;
       }},
      {{"sync", "all"},
       [](ProgramFiles f) {
         f.policy = files_of(parse_policy(f.scene).value()).policy;
         return f;
       }},
      {config_set("true"),
       [&](ProgramFiles f) {
         f.config = configs[0];
         return f;
       }},
      {merge("b.json"),
       [&](ProgramFiles f) {
         f.scene = merged[1];
         return f;
       }},
      {{"sync", "all"},
       [](ProgramFiles f) {
         f.policy = files_of(parse_policy(f.scene).value()).policy;
         return f;
       }},
      {config_set("false"),
       [&](ProgramFiles f) {
         f.config = configs[1];
         return f;
       }},
  };

  std::mt19937 rng(kSeed + 1);
  std::uniform_int_distribution<long> delay_us(0, window_us);
  int killed = 0, corrupt = 0, temporaries_left = 0;
  for (int trial = 0; trial < kProgramKillTrials; ++trial) {
    const ProgramRun& program = runs[trial % std::size(runs)];
    const ProgramFiles before = program_files(*sandbox);
    const ProgramFiles after = program.after(before);
    long delay = delay_us(rng);
    if (run_and_kill(kHalvoTool, program.args, delay)) ++killed;

    SCOPED_TRACE("trial " + std::to_string(trial) + ", killed after " + std::to_string(delay) +
                 " us: " + program.args[0] + " " + program.args[1]);
    const ProgramFiles now = program_files(*sandbox);
    bool ok = true;
    for (auto file : {&ProgramFiles::scene, &ProgramFiles::policy, &ProgramFiles::config}) {
      bool whole = now.*file == before.*file || now.*file == after.*file;
      EXPECT_TRUE(whole) << now.*file;
      ok = ok && whole;
    }
    if (!ok) ++corrupt;
    for (const char* dir : {kSceneRoot, kSceneDir, kPolicyDir}) {
      Lines left = temporaries_in(dir);
      EXPECT_LE(left.size(), 1u) << dir << " holds the temporary files of several writers";
      temporaries_left += static_cast<int>(left.size());
    }
  }
  std::printf(
      "program kill trials: %d (%d killed before they finished, window %ld us), "
      "corrupt: %d, temporary files left by a kill: %d\n",
      kProgramKillTrials, killed, window_us, corrupt, temporaries_left);
  EXPECT_EQ(corrupt, 0);

  // Each writer removes what killed writers of its file left.
  for (const Lines& args : {merge("a.json"), Lines{"sync", "all"}, config_set("true")}) {
    EXPECT_EQ(run([&] {
                Lines argv{kHalvoTool};
                argv.insert(argv.end(), args.begin(), args.end());
                return argv;
              }())
                  .exit_code,
              0);
  }
  for (const char* dir : {kSceneRoot, kSceneDir, kPolicyDir})
    EXPECT_EQ(temporaries_in(dir), Lines{});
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

enum class DiskFault { Full, ReadOnly };

// A fault of the file system under /etc/trelis-scene, set up over files holding `files`; the
// fault is lifted by clear(), or when the object goes.
class FaultyDisk {
 public:
  FaultyDisk(DiskFault fault, const Sandbox& sandbox, const ProgramFiles& files)
      : mount_(fault == DiskFault::Full ? "tmpfs" : kSceneRoot,
               fault == DiskFault::Full ? "tmpfs" : nullptr,
               fault == DiskFault::Full ? MS_NOSUID | MS_NODEV : MS_BIND,
               fault == DiskFault::Full ? "size=64k,mode=0755" : nullptr),
        fault_(fault) {
    sandbox.write_scene(files.scene);
    sandbox.write_file(kPolicyText, files.policy);
    sandbox.write_file(kConfig, files.config);
    if (fault == DiskFault::Full) {
      fill_disk(0);
    } else if (::mount(nullptr, kSceneRoot, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
               0) {
      throw std::runtime_error("remounting read-only failed");
    }
  }
  void clear() {
    if (fault_ == DiskFault::Full) {
      ::unlink(kFiller);
    } else {
      ::mount(nullptr, kSceneRoot, nullptr, MS_REMOUNT | MS_BIND, nullptr);
    }
  }

 private:
  SceneMount mount_;
  DiskFault fault_;
};

// The program on a full or read-only disk: the run fails with status 1 and its chain on
// standard error, every file stays as it was; once the fault is gone the same run succeeds.
TEST_F(CrashSafetyTest, ProgramOnAFullOrReadOnlyDiskChangesNoFile) {
  sandbox->write_file("/etc/trelis-merge/base.json", box_scene(true, "disabled", "", R"("root")"));
  sandbox->write_file("/etc/trelis-merge/a.json",
                      box_scene(true, "disabled", box("alice", "a", true), R"("alice")"));
  const ProgramFiles files{box_scene(), "old policy text", R"({"version": 1})"};
  struct Row {
    Lines args;
    std::string error;  // the chain printed, up to the operating system's text
  };
  const Row rows[] = {
      {{"merge", "-b", "/etc/trelis-merge/base.json", "-a", "/etc/trelis-merge/a.json", "-o",
        kSceneDocument},
       "failed to save merged policy: "},
      {{"sync", "all"}, ""},
      {{"config", "set", "--box-enabled", "true"}, "failed to save config to file: "},
  };
  const std::pair<DiskFault, std::string> faults[] = {
      {DiskFault::Full, "No space left on device (os error 28)"},
      {DiskFault::ReadOnly, "Read-only file system (os error 30)"}};
  for (const auto& [fault, os_error] : faults) {
    for (const Row& row : rows) {
      SCOPED_TRACE(os_error + ": " + row.args[0]);
      FaultyDisk disk(fault, *sandbox, files);
      Lines argv{kHalvoTool};
      argv.insert(argv.end(), row.args.begin(), row.args.end());
      RunResult failed = run(argv);
      EXPECT_EQ(failed.exit_code, 1);
      EXPECT_EQ(failed.err, row.error + os_error + "\n");
      const ProgramFiles now = program_files(*sandbox);
      EXPECT_EQ(now.scene, files.scene);
      EXPECT_EQ(now.policy, files.policy);
      EXPECT_EQ(now.config, files.config);
      disk.clear();
      RunResult succeeded = run(argv);
      EXPECT_EQ(succeeded.exit_code, 0) << succeeded.err;
    }
  }
}

}  // namespace
}  // namespace trelis::testing
