// The Ansible role contrib/ansible/roles/trelis_scene, run through the example playbook by
// Debian's ansible-playbook on this machine (-c local) against the installed program and the
// stand-ins: a first run changes the machine, a second identical run reports changed=0, a run in
// check mode reports a pending change and writes and deploys nothing, and a vendor document the
// program cannot read fails the run before anything is replaced.
//
// Everything ansible writes (its home, its temporary files, the target's temporary files) lies
// under /run/ansible, inside the sandbox.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "file_stamp.hpp"
#include "sandbox_fixture.hpp"
#include "scene_fixtures.hpp"

namespace trelis::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr const char* kAnsiblePlaybook = "/usr/bin/ansible-playbook";
// The example playbook in the source tree; its roles/ holds the role.
constexpr const char* kPlaybook = TRELIS_ANSIBLE_DIR "/vendor_scene.yml";
constexpr const char* kExampleVendor = TRELIS_ANSIBLE_DIR "/files/example_vendor.json";
constexpr const char* kVendorCopy = "/etc/trelis-scene/vendor/example_vendor.json";
constexpr const char* kWork = "/run/ansible";
constexpr const char* kTemporary = "/run/ansible/tmp";
constexpr const char* kInventory = "/run/ansible/inventory";
// The vendor document of a later run, given to the playbook in place of the example's.
constexpr const char* kNewVendor = "/run/ansible/new_vendor.json";

// The figures of the play recap's line for localhost; found is false without one.
struct Recap {
  bool found = false;
  int changed = -1;
  int failed = -1;
};

Recap recap_of(const std::string& output) {
  static const std::regex line(
      R"(\nlocalhost\s*:\s*ok=\d+\s+changed=(\d+)\s+unreachable=\d+\s+failed=(\d+))");
  std::smatch match;
  if (!std::regex_search(output, match, line)) return {};
  return {true, std::stoi(match[1]), std::stoi(match[2])};
}

// What a run must leave alone: the vendor copy, the scene document and the policy text, byte
// for byte and inode for inode.
struct Files {
  std::vector<std::string> contents;
  std::vector<Stamp> stamps;
  bool operator==(const Files&) const = default;
};

class AnsibleRole : public SandboxTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kAnsiblePlaybook))
        << kAnsiblePlaybook << " is not installed: this test runs the Ansible role with "
        << "Debian's ansible-core (apt-get install ansible-core, or scripts/install-deps.sh)";
    SandboxTest::SetUp();
    // What the program's package provides: the directories of the scene and its policy text.
    fs::create_directories("/etc/trelis-scene/scene");
    fs::create_directories("/etc/trelis-scene/policy");
    sandbox->set_framework_status("1");
    fs::create_directories(kTemporary);
    // An empty configuration file, so that no ansible.cfg of the machine's /etc counts. The
    // test runs as root, and there is no sudo to become root with.
    sandbox->write_file(std::string(kWork) + "/ansible.cfg", "");
    sandbox->write_file(kInventory,
                        "[trelis_boxes]\n"
                        "localhost ansible_connection=local ansible_become=false "
                        "ansible_python_interpreter=/usr/bin/python3\n");
  }

  // Runs the example playbook with the arguments `args` and returns what it printed.
  static RunResult playbook(const Lines& args = {}) {
    const std::string work = kWork;
    Lines argv{"/usr/bin/env", "HOME=" + work + "/home", "ANSIBLE_HOME=" + work + "/home/.ansible",
               "ANSIBLE_CONFIG=" + work + "/ansible.cfg",
               "ANSIBLE_LOCAL_TEMP=" + work + "/tmp/local",
               "ANSIBLE_REMOTE_TEMP=" + work + "/tmp/remote",
               // The target's temporary files (the role's copy of a pending vendor document).
               "TMPDIR=" + work + "/tmp", "ANSIBLE_NOCOLOR=1", "ANSIBLE_NOCOWS=1",
               "ANSIBLE_RETRY_FILES_ENABLED=0", "ANSIBLE_STDOUT_CALLBACK=default",
               "ANSIBLE_NO_TARGET_SYSLOG=1", "PYTHONDONTWRITEBYTECODE=1", "LC_ALL=C.UTF-8",
               kAnsiblePlaybook, "-c", "local", "-i", kInventory};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(kPlaybook);
    return run(argv);
  }

  // The example vendor document protecting one more user, "auditor".
  void write_new_vendor() const {
    std::string vendor = sandbox->read_file(kExampleVendor);
    const std::string users = R"(["operator"])";
    const std::size_t at = vendor.find(users);
    ASSERT_NE(at, std::string::npos) << "the example vendor document protects only operator";
    vendor.replace(at, users.size(), R"(["auditor", "operator"])");
    sandbox->write_file(kNewVendor, vendor);
  }

  // The machine as a run of the role leaves it, made with the program directly (quicker than
  // ansible): the example vendor document kept, laid over the scene document `scene`, synced.
  void converge_by_hand(const std::string& scene) const {
    sandbox->write_scene(scene);
    sandbox->install_file(kExampleVendor, kVendorCopy, 0644);
    for (const Lines& args :
         {Lines{kHalvoTool, "merge", "-b", kSceneDocument, "-a", kVendorCopy, "-o", kSceneDocument},
          Lines{kHalvoTool, "sync", "all"}}) {
      RunResult result = run(args);
      ASSERT_EQ(result.exit_code, 0) << args[1] << ": " << result.err;
    }
  }

  Files files() const {
    Files now;
    for (const char* path : {kVendorCopy, kSceneDocument, kPolicyText}) {
      now.contents.push_back(sandbox->read_file(path));
      now.stamps.push_back(stamp_of(path));
    }
    return now;
  }
};

// What a run's output must show: ansible's recap with the number of changed tasks and no
// failure.
void expect_recap(const RunResult& result, int changed) {
  const Recap recap = recap_of(result.out);
  ASSERT_TRUE(recap.found) << "no recap for localhost:\n" << result.out << result.err;
  EXPECT_EQ(recap.failed, 0) << result.out;
  EXPECT_EQ(recap.changed, changed) << result.out;
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
}

// On a machine without a scene document the vendor document becomes the scene: the directory,
// the vendor copy, the scene document and the policy text are four changes. Run again, nothing
// changes, though the sync deploys again; in check mode nothing would change either.
TEST_F(AnsibleRole, AFirstRunChangesTheMachineAndASecondIdenticalRunChangesNothing) {
  RunResult first = playbook();
  expect_recap(first, 4);
  EXPECT_EQ(sandbox->read_file(kVendorCopy), sandbox->read_file(kExampleVendor));
  struct stat st {};
  ASSERT_EQ(::stat(kVendorCopy, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(saved_users(sandbox->read_scene()), Lines{"operator"});
  EXPECT_NE(sandbox->read_file(kPolicyText), "");
  const Files after_first = files();

  RunResult second = playbook();
  expect_recap(second, 0);
  EXPECT_EQ(files(), after_first) << "the second run replaced a file";
  EXPECT_EQ(sandbox->journal(Standin::Interpreter), (Lines{"deployPolicy", "deployPolicy"}));

  RunResult check = playbook({"--check"});
  expect_recap(check, 0);
  EXPECT_EQ(files(), after_first);
  EXPECT_EQ(sandbox->journal(Standin::Interpreter), (Lines{"deployPolicy", "deployPolicy"}));
}

// A changed vendor document: check mode reports the vendor copy, the merge and the sync as
// changes (-v shows the merge's diff), writes nothing, deploys nothing and leaves no temporary
// file; the run that follows makes the change.
TEST_F(AnsibleRole, CheckModeReportsAPendingChangeAndWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(converge_by_hand(box_scene(true, "disabled", "", R"("alice")")));
  ASSERT_EQ(saved_users(sandbox->read_scene()), (Lines{"alice", "operator"}));
  ASSERT_NO_FATAL_FAILURE(write_new_vendor());
  const Files before = files();
  const Lines deployed = sandbox->journal(Standin::Interpreter);
  ASSERT_EQ(deployed, Lines{"deployPolicy"});

  RunResult check =
      playbook({"--check", "-v", "-e", std::string("trelis_scene_vendor_src=") + kNewVendor});
  expect_recap(check, 3);
  EXPECT_NE(check.out.find("would change /etc/trelis-scene/scene/qel_boxctl.json"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find(R"(+              \"auditor\",)"), std::string::npos) << check.out;
  EXPECT_EQ(files(), before) << "check mode wrote a file";
  EXPECT_EQ(sandbox->journal(Standin::Interpreter), deployed) << "check mode deployed";
  for (const fs::directory_entry& entry : fs::directory_iterator(kTemporary)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("trelis_scene."))
        << "left behind: " << entry.path();
  }

  RunResult apply = playbook({"-e", std::string("trelis_scene_vendor_src=") + kNewVendor});
  expect_recap(apply, 3);
  EXPECT_EQ(saved_users(sandbox->read_scene()), (Lines{"alice", "auditor", "operator"}));
  EXPECT_EQ(sandbox->read_file(kVendorCopy), sandbox->read_file(kNewVendor));
}

// A vendor document the program's check refuses is never put in place: the run fails at the
// copy, and the kept copy, the scene document and the policy text stay as they were.
TEST_F(AnsibleRole, AVendorDocumentTheProgramCannotReadFailsTheRun) {
  ASSERT_NO_FATAL_FAILURE(converge_by_hand(box_scene()));
  const Files before = files();
  std::string broken = sandbox->read_file(kExampleVendor);
  const std::string priority = R"("priority": 5,)";
  broken.replace(broken.find(priority), priority.size(), priority + ",");
  sandbox->write_file(kNewVendor, broken);

  RunResult result = playbook({"-e", std::string("trelis_scene_vendor_src=") + kNewVendor});
  const Recap recap = recap_of(result.out);
  ASSERT_TRUE(recap.found) << result.out << result.err;
  EXPECT_EQ(recap.failed, 1) << result.out;
  EXPECT_NE(result.exit_code, 0);
  EXPECT_NE(result.out.find("failed to validate"), std::string::npos) << result.out;
  EXPECT_EQ(files(), before);
  EXPECT_EQ(sandbox->journal(Standin::Interpreter), Lines{"deployPolicy"});
}

}  // namespace
}  // namespace trelis::testing
