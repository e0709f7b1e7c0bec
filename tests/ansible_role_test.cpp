// The Ansible role contrib/ansible/roles/trelis_scene, run through the example playbook by
// Debian's ansible-playbook on this machine (-c local) against the installed program and the
// stand-ins: a first run changes the machine and a second identical run reports changed=0; check
// mode with --diff shows the scene document's diff and writes and deploys nothing; removing a
// vendor document removes what it contributed; a vendor document the program's strict check
// refuses fails the run before anything is replaced; a deployment that does not happen fails it.
//
// Everything ansible writes (its home, its temporary files, the target's temporary files) lies
// under /run/ansible, inside the sandbox. Each case runs the playbook as few times as it can.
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
// A second vendor's document, laid over the scene after the example's (names sort them).
constexpr const char* kOtherVendorCopy = "/etc/trelis-scene/vendor/other_vendor.json";
// The base that the vendor documents are laid over: the machine's scene document, taken once.
constexpr const char* kBase = "/etc/trelis-scene/base.json";
constexpr const char* kWork = "/run/ansible";
constexpr const char* kTemporary = "/run/ansible/tmp";
constexpr const char* kInventory = "/run/ansible/inventory";
// The vendor document of a later run, given to the playbook in place of the example's.
constexpr const char* kNewVendor = "/run/ansible/new_vendor.json";
const std::string kNewVendorSrc = std::string("trelis_scene_vendor_src=") + kNewVendor;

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

// What a run must leave alone: the base, the vendor copy, the scene document and the policy text,
// byte for byte and inode for inode.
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

  // The example vendor document with every `from` replaced by `to` (`from` must be there).
  std::string example_vendor_with(const std::string& from, const std::string& to) const {
    std::string vendor = sandbox->read_file(kExampleVendor);
    EXPECT_NE(vendor.find(from), std::string::npos)
        << "the example vendor document has no " << from;
    for (std::size_t at = vendor.find(from); at != std::string::npos;
         at = vendor.find(from, at + to.size())) {
      vendor.replace(at, from.size(), to);
    }
    return vendor;
  }

  // The example vendor document protecting one more user, "auditor".
  void write_new_vendor() const {
    sandbox->write_file(kNewVendor,
                        example_vendor_with(R"(["operator"])", R"(["auditor", "operator"])"));
  }

  // The machine as runs of the role leave it, made with the program directly (quicker than
  // ansible): the scene document `scene` taken as the base, the vendor documents `vendors`
  // (source and kept copy) laid over it in order, synced.
  void converge_by_hand(const std::string& scene,
                        const std::vector<std::pair<std::string, std::string>>& vendors) const {
    sandbox->write_scene(scene);
    sandbox->write_file(kBase, scene);
    Lines merge{kHalvoTool, "merge", "-b", kSceneDocument};
    for (const auto& [from, copy] : vendors) {
      sandbox->install_file(from, copy, 0644);
      merge.insert(merge.end(), {"-a", copy});
    }
    merge.insert(merge.end(), {"-o", kSceneDocument});
    for (const Lines& args : {merge, Lines{kHalvoTool, "sync", "all"}}) {
      RunResult result = run(args);
      ASSERT_EQ(result.exit_code, 0) << args[1] << ": " << result.err;
    }
  }

  Files files() const {
    Files now;
    for (const char* path : {kBase, kVendorCopy, kSceneDocument, kPolicyText}) {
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

// What a failed run's output must show: one failed task, and the text `expected`.
void expect_failure(const RunResult& result, const std::string& expected) {
  const Recap recap = recap_of(result.out);
  ASSERT_TRUE(recap.found) << "no recap for localhost:\n" << result.out << result.err;
  EXPECT_EQ(recap.failed, 1) << result.out;
  EXPECT_NE(result.exit_code, 0);
  EXPECT_NE(result.out.find(expected), std::string::npos) << result.out;
}

// The machine's scene document becomes the base, and the vendor document is laid over it: the
// directory, the base, the vendor copy, the scene document and the deployment (the handler) are
// five changes. Run again, nothing changes and nothing is deployed; in check mode with --diff
// nothing would change and no diff is shown.
TEST_F(AnsibleRole, AFirstRunChangesTheMachineAndASecondIdenticalRunChangesNothing) {
  const std::string scene = box_scene(true, "disabled", "", R"("alice")");
  sandbox->write_scene(scene);
  RunResult first = playbook();
  expect_recap(first, 5);
  EXPECT_EQ(sandbox->read_file(kBase), scene);
  EXPECT_EQ(sandbox->read_file(kVendorCopy), sandbox->read_file(kExampleVendor));
  struct stat st {};
  ASSERT_EQ(::stat(kVendorCopy, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(saved_users(sandbox->read_scene()), (Lines{"alice", "operator"}));
  EXPECT_NE(sandbox->read_file(kPolicyText), "");
  EXPECT_EQ(sandbox->journal(Standin::Interpreter), Lines{"deployPolicy"});
  const Files after_first = files();

  RunResult second = playbook();
  expect_recap(second, 0);
  EXPECT_EQ(files(), after_first) << "the second run replaced a file";
  EXPECT_EQ(sandbox->journal(Standin::Interpreter), Lines{"deployPolicy"}) << "deployed again";

  RunResult check = playbook({"--check", "--diff"});
  expect_recap(check, 0);
  EXPECT_EQ(check.out.find("+++ after"), std::string::npos) << check.out;
  EXPECT_EQ(files(), after_first);
  EXPECT_EQ(sandbox->journal(Standin::Interpreter), Lines{"deployPolicy"});
}

// A changed vendor document: check mode with --diff reports the vendor copy, the merge and the
// deployment as changes and shows the scene document's diff, writes nothing, deploys nothing
// and leaves no temporary file; the run that follows makes the change.
TEST_F(AnsibleRole, CheckModeShowsTheSceneDiffAndWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(converge_by_hand(box_scene(true, "disabled", "", R"("alice")"),
                                           {{kExampleVendor, kVendorCopy}}));
  ASSERT_EQ(saved_users(sandbox->read_scene()), (Lines{"alice", "operator"}));
  ASSERT_NO_FATAL_FAILURE(write_new_vendor());
  const Files before = files();
  const Lines deployed = sandbox->journal(Standin::Interpreter);
  ASSERT_EQ(deployed, Lines{"deployPolicy"});

  RunResult check = playbook({"--check", "--diff", "-e", kNewVendorSrc});
  expect_recap(check, 3);
  const std::string scene_diff =
      std::string("--- before: ") + kSceneDocument + "\n+++ after: " + kSceneDocument + "\n";
  const std::size_t at = check.out.find(scene_diff);
  ASSERT_NE(at, std::string::npos) << check.out;
  EXPECT_NE(check.out.find("\n+              \"auditor\",\n", at), std::string::npos) << check.out;
  EXPECT_EQ(files(), before) << "check mode wrote a file";
  EXPECT_EQ(sandbox->journal(Standin::Interpreter), deployed) << "check mode deployed";
  for (const fs::directory_entry& entry : fs::directory_iterator(kTemporary)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("trelis_scene."))
        << "left behind: " << entry.path();
  }

  RunResult apply = playbook({"-e", kNewVendorSrc});
  expect_recap(apply, 3);
  EXPECT_EQ(saved_users(sandbox->read_scene()), (Lines{"alice", "auditor", "operator"}));
  EXPECT_EQ(sandbox->read_file(kVendorCopy), sandbox->read_file(kNewVendor));
  EXPECT_EQ(sandbox->journal(Standin::Interpreter), (Lines{"deployPolicy", "deployPolicy"}));
}

// state: absent removes the vendor document's file and what it contributed: the scene is merged
// again from the base with the vendor documents that remain, and deployed.
TEST_F(AnsibleRole, RemovingAVendorDocumentRemovesWhatItContributed) {
  sandbox->write_file(kNewVendor, example_vendor_with("operator", "auditor"));
  ASSERT_NO_FATAL_FAILURE(
      converge_by_hand(box_scene(true, "disabled", "", R"("alice")"),
                       {{kExampleVendor, kVendorCopy}, {kNewVendor, kOtherVendorCopy}}));
  ASSERT_EQ(saved_users(sandbox->read_scene()), (Lines{"alice", "auditor", "operator"}));
  ASSERT_NE(sandbox->read_file(kPolicyText).find("/home/operator"), std::string::npos);
  const std::string other = sandbox->read_file(kOtherVendorCopy);

  RunResult removal = playbook({"--diff", "-e", "trelis_scene_vendor_state=absent"});
  expect_recap(removal, 3);
  EXPECT_FALSE(fs::exists(kVendorCopy));
  EXPECT_EQ(sandbox->read_file(kOtherVendorCopy), other);
  EXPECT_EQ(saved_users(sandbox->read_scene()), (Lines{"alice", "auditor"}));
  const std::vector<BoxItem> boxes = saved_boxes(sandbox->read_scene());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].username, "auditor");
  EXPECT_EQ(sandbox->read_file(kPolicyText).find("/home/operator"), std::string::npos)
      << sandbox->read_file(kPolicyText);
  EXPECT_NE(removal.out.find("\n-              \"operator\"\n"), std::string::npos) << removal.out;
  EXPECT_EQ(sandbox->journal(Standin::Interpreter), (Lines{"deployPolicy", "deployPolicy"}));
}

// With trelis_scene_rollback the run rolls the scene back to a journal entry and does nothing
// else: check mode shows the diff and writes nothing, the run restores the entry's version byte
// for byte and deploys it, and a second run changes nothing.
TEST_F(AnsibleRole, ARollbackRestoresAJournalEntrysSceneOnce) {
  sandbox->switch_journal(true);
  ASSERT_NO_FATAL_FAILURE(converge_by_hand(box_scene(true, "disabled", "", R"("alice")"),
                                           {{kExampleVendor, kVendorCopy}}));
  const std::string merged = sandbox->read_scene();
  ASSERT_EQ(call({"add_user_protect", "bob"}), 0);
  const Files before = files();
  const Lines deployments = sandbox->journal(Standin::Interpreter);
  // Entries: 1 the merge, 2 the sync, 3 the library's edit.
  const std::string rollback = "trelis_scene_rollback=1";

  RunResult check = playbook({"--check", "--diff", "-e", rollback});
  expect_recap(check, 1);
  EXPECT_EQ(files(), before);
  EXPECT_EQ(sandbox->journal(Standin::Interpreter), deployments);
  EXPECT_NE(check.out.find("\n-              \"bob\"\n"), std::string::npos) << check.out;

  RunResult apply = playbook({"-e", rollback});
  expect_recap(apply, 1);
  EXPECT_EQ(sandbox->read_scene(), merged);
  EXPECT_EQ(sandbox->read_file(kVendorCopy), before.contents[1]);
  EXPECT_EQ(sandbox->journal(Standin::Interpreter).size(), deployments.size() + 1);

  RunResult again = playbook({"-e", rollback});
  expect_recap(again, 0);
}

// A policy text that an earlier run left out of date (it failed between the merge and the
// sync) is compiled and deployed by the next run, though the scene document does not change;
// --diff shows the policy text's diff.
TEST_F(AnsibleRole, AStalePolicyTextIsSyncedByTheNextRun) {
  ASSERT_NO_FATAL_FAILURE(converge_by_hand(box_scene(), {{kExampleVendor, kVendorCopy}}));
  const std::string compiled = sandbox->read_file(kPolicyText);
  sandbox->write_file(kPolicyText, "stale\n");
  const std::string scene = sandbox->read_scene();

  RunResult result = playbook({"--diff"});
  expect_recap(result, 2);
  const std::string policy_diff =
      std::string("--- before: ") + kPolicyText + "\n+++ after: " + kPolicyText + "\n";
  const std::size_t at = result.out.find(policy_diff);
  ASSERT_NE(at, std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\n-stale\n", at), std::string::npos) << result.out;
  EXPECT_EQ(sandbox->read_scene(), scene);
  EXPECT_EQ(sandbox->read_file(kPolicyText), compiled);
  EXPECT_EQ(sandbox->journal(Standin::Interpreter), (Lines{"deployPolicy", "deployPolicy"}));
}

// A vendor document the program's strict check refuses is never put in place: the run fails at
// the copy, and the base, the kept copy, the scene document and the policy text stay as they
// were. A misspelt module would be dropped by the merge without a word; --strict refuses it.
TEST_F(AnsibleRole, AVendorDocumentTheStrictCheckRefusesFailsTheRun) {
  struct Row {
    const char* name;
    std::string from, to;  // the example vendor document's text, and what replaces it
    std::string expected;  // in the failed task's output
  };
  const std::vector<Row> rows{
      {"unreadable JSON", R"("priority": 5,)", R"("priority": 5,,)", "failed to validate"},
      {"misspelt module", R"("boxctl": {)", R"("box_ctl": {)",
       R"(module \"box_ctl\" is not in the base document)"},
  };
  ASSERT_NO_FATAL_FAILURE(converge_by_hand(box_scene(), {{kExampleVendor, kVendorCopy}}));
  const Files before = files();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    sandbox->write_file(kNewVendor, example_vendor_with(row.from, row.to));
    RunResult result = playbook({"-e", kNewVendorSrc});
    expect_failure(result, row.expected);
    EXPECT_NE(result.out.find(R"("exit_status": 1)"), std::string::npos) << result.out;
    EXPECT_EQ(files(), before);
    EXPECT_EQ(sandbox->journal(Standin::Interpreter), Lines{"deployPolicy"});
  }
}

// A deployment that does not happen is no silent success: a framework that is not active (the
// sync only compiles the policy for the next start) or a failed deployment fails the handler, and
// a run with nothing to sync warns while the framework is not active.
TEST_F(AnsibleRole, ADeploymentThatDoesNotHappenIsAFailureOrAWarning) {
  struct Row {
    const char* name;
    const char* framework_status;
    int deploy_result;
    bool new_vendor;  // the run brings a changed vendor document, and syncs
    std::string expected;
  };
  const std::vector<Row> rows{
      {"inactive framework", "0", 0, true, "the framework is not active"},
      {"failed deployment", "1", -1, true, "sync failed with exit status 1"},
      {"inactive framework, nothing to sync", "0", 0, false,
       "[WARNING]: the framework is not active"},
  };
  ASSERT_NO_FATAL_FAILURE(write_new_vendor());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from a machine that the example vendor document's run left.
    sandbox->set_framework_status("1");
    sandbox->script_result(Standin::Interpreter, "deployPolicy", 0);
    ASSERT_NO_FATAL_FAILURE(converge_by_hand(box_scene(), {{kExampleVendor, kVendorCopy}}));
    sandbox->set_framework_status(row.framework_status);
    sandbox->script_result(Standin::Interpreter, "deployPolicy", row.deploy_result);
    if (row.new_vendor) {
      RunResult result = playbook({"-e", kNewVendorSrc});
      expect_failure(result, row.expected);
      EXPECT_NE(result.out.find("RUNNING HANDLER [trelis_scene : Sync the box scene policy]"),
                std::string::npos)
          << result.out;
    } else {
      RunResult result = playbook();
      expect_recap(result, 0);
      // ansible-playbook prints its warnings on standard error.
      EXPECT_NE(result.err.find(row.expected), std::string::npos) << result.out << result.err;
    }
  }
}

}  // namespace
}  // namespace trelis::testing
