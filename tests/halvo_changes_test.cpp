// The program's editing commands as a configuration-management run meets them: a second
// identical merge, sync or config set leaves its file untouched (but sweeps what killed writers
// left beside it) and says so, and a dry run
// writes and deploys nothing and tells "would change" from "no change" by its exit status.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_stamp.hpp"
#include "sandbox_fixture.hpp"
#include "scene_fixtures.hpp"

namespace trelis::testing {
namespace {

using Lines = std::vector<std::string>;

constexpr const char* kConfig = "/etc/trelis-scene/config.json";
constexpr int kWouldChange = 3;

RunResult tool(Lines args) {
  args.insert(args.begin(), kHalvoTool);
  return run(args);
}

// One editing command, with the file it writes and the -v line of its change.
struct Command {
  const char* name;
  Lines args;
  const char* file;
};

class HalvoChanges : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    sandbox->write_scene(box_scene());
    sandbox->write_file(kPolicyText, "old policy text");
    sandbox->write_file(kConfig, R"({"version": 1})");
    sandbox->write_file("/run/add.json", box_scene(true, "disabled", "", R"("alice")"));
    sandbox->set_framework_status("1");
  }

  const std::vector<Command> commands_ = {
      {"merge",
       {"merge", "-b", kSceneDocument, "-a", "/run/add.json", "-o", kSceneDocument},
       kSceneDocument},
      {"sync", {"sync", "all"}, kPolicyText},
      {"config set", {"config", "set", "--box-enabled", "true"}, kConfig},
  };
};

Lines with(Lines args, const std::string& flag) {
  args.push_back(flag);
  return args;
}

TEST_F(HalvoChanges, ASecondIdenticalRunLeavesTheFileUntouchedAndSaysSo) {
  for (const Command& command : commands_) {
    SCOPED_TRACE(command.name);
    RunResult first = tool(with(command.args, "-v"));
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_TRUE(first.out.starts_with("changed " + std::string(command.file) + "\n")) << first.out;
    const std::string content = sandbox->read_file(command.file);
    const Stamp before = stamp_of(command.file);
    // What a killed writer left beside the file goes all the same.
    const std::string file = command.file;
    const std::string stale = file.substr(0, file.rfind('/') + 1) + "." +
                              file.substr(file.rfind('/') + 1) + ".tmp0123456789ab";
    sandbox->write_file(stale, "left by a killed writer", 0600);

    RunResult second = tool(with(command.args, "-v"));
    ASSERT_EQ(second.exit_code, 0) << second.err;
    EXPECT_TRUE(second.out.starts_with("unchanged " + std::string(command.file) + "\n"))
        << second.out;
    EXPECT_EQ(stamp_of(command.file), before) << "the same inode and modification time";
    EXPECT_EQ(sandbox->read_file(command.file), content);
    EXPECT_FALSE(std::filesystem::exists(stale));
  }
  // A sync deploys every time: the policy is also loaded at boot.
  EXPECT_EQ(sandbox->journal(Standin::Interpreter), (Lines{"deployPolicy", "deployPolicy"}));
}

// Each dry run does its reading, merging and compiling, then writes, merges and deploys
// nothing: it says what would change and exits 3; once the change is made, it exits 0.
TEST_F(HalvoChanges, ADryRunWritesNothingAndTellsByItsExitStatus) {
  const std::vector<std::string> pending = {
      // merge: the unified diff of the scene document
      "would change /etc/trelis-scene/scene/qel_boxctl.json\n"
      "--- /etc/trelis-scene/scene/qel_boxctl.json\n"
      "+++ /etc/trelis-scene/scene/qel_boxctl.json\n",
      // sync: whether the policy text would change, and the deployment that would run
      "would change /etc/trelis-scene/policy/qel_boxctl.policy\n"
      "sync: would deploy the policy in full\n",
      // config set: the old and new values
      "box_enabled: null -> true\nwould change /etc/trelis-scene/config.json\n",
  };
  const std::vector<std::string> done = {
      "unchanged /etc/trelis-scene/scene/qel_boxctl.json\n",
      "unchanged /etc/trelis-scene/policy/qel_boxctl.policy\nsync: would deploy the policy in "
      "full\n",
      "box_enabled: true -> true\nunchanged /etc/trelis-scene/config.json\n",
  };
  for (std::size_t i = 0; i < commands_.size(); ++i) {
    const Command& command = commands_[i];
    SCOPED_TRACE(command.name);
    const std::string content = sandbox->read_file(command.file);
    const Stamp before = stamp_of(command.file);
    RunResult dry = tool(with(command.args, "--dry-run"));
    EXPECT_EQ(dry.exit_code, kWouldChange) << dry.err;
    EXPECT_TRUE(dry.out.starts_with(pending[i])) << dry.out;
    EXPECT_EQ(sandbox->read_file(command.file), content);
    EXPECT_EQ(stamp_of(command.file), before);

    RunResult made = tool(command.args);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    RunResult again = tool(with(command.args, "-n"));
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(again.out, done[i]);
  }
  // Only the real sync deployed.
  EXPECT_EQ(sandbox->journal(Standin::Interpreter), Lines{"deployPolicy"});
  EXPECT_EQ(sandbox->journal(Standin::PluginManager),
            Lines{"trelis2_scene_plugin_merge_policy qel_defender"});
}

// The merge's dry run shows the change itself: the lines the merged document gains.
TEST_F(HalvoChanges, AMergeDryRunShowsTheDiff) {
  RunResult dry =
      tool({"merge", "-n", "-b", kSceneDocument, "-a", "/run/add.json", "-o", kSceneDocument});
  EXPECT_EQ(dry.exit_code, kWouldChange) << dry.err;
  EXPECT_NE(dry.out.find("\n@@ "), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("\n+              \"alice\"\n"), std::string::npos) << dry.out;
}

// The sync's dry run shows the change of the policy text after its lines, as the merge's shows
// the document's: a unified diff whose lines have their control characters escaped.
TEST_F(HalvoChanges, ASyncDryRunShowsThePolicyTextDiff) {
  sandbox->write_file(kPolicyText, "old \x1b[31mpolicy text\n");
  RunResult dry = tool({"sync", "-n", "all"});
  EXPECT_EQ(dry.exit_code, kWouldChange) << dry.err;
  const std::string head = std::string("would change ") + kPolicyText +
                           "\nsync: would deploy the policy in full\n--- " + kPolicyText +
                           "\n+++ " + kPolicyText + "\n@@ ";
  EXPECT_TRUE(dry.out.starts_with(head)) << dry.out;
  EXPECT_NE(dry.out.find("\n-old \\u{1b}[31mpolicy text\n"), std::string::npos) << dry.out;
  EXPECT_EQ(dry.out.find('\x1b'), std::string::npos) << "no control character reaches the terminal";
  EXPECT_NE(dry.out.find("\n+"), std::string::npos) << dry.out;
  EXPECT_EQ(sandbox->read_file(kPolicyText), "old \x1b[31mpolicy text\n");

  // Without a policy text, the whole text is new.
  ASSERT_TRUE(std::filesystem::remove(kPolicyText));
  RunResult fresh = tool({"sync", "-n", "all"});
  EXPECT_EQ(fresh.exit_code, kWouldChange) << fresh.err;
  EXPECT_NE(fresh.out.find("\n+++ " + std::string(kPolicyText) + "\n@@ -1,0 +1,"),
            std::string::npos)
      << fresh.out;
  EXPECT_FALSE(std::filesystem::exists(kPolicyText));
}

// Without options, config set writes the file in its normal form when its bytes differ from
// it, and leaves it alone once they do not.
TEST_F(HalvoChanges, ConfigSetWithoutOptionsNormalisesTheFileOnce) {
  RunResult first = tool({"config", "set", "-v"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(first.out, "changed /etc/trelis-scene/config.json\n");
  EXPECT_NE(sandbox->read_file(kConfig), R"({"version": 1})");
  RunResult second = tool({"config", "set", "-v"});
  EXPECT_EQ(second.out, "unchanged /etc/trelis-scene/config.json\n");
}

}  // namespace
}  // namespace trelis::testing
