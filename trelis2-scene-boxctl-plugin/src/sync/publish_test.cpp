#include "sync/publish.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "compiler/compiler.hpp"
#include "document/policy_json.hpp"
#include "support/temp_dir.hpp"

namespace trelis {
namespace {

using testing::TempDir;

// A scene whose box module protects `user` (a line break in it is text that would break the
// policy text).
Policy scene_protecting(const std::string& user) {
  Policy policy = parse_policy(R"({"scene": "demo", "enabled": true, "addon": "", "priority": 5,
    "audit": false, "interactive": "disabled", "third_party": false, "version": 1,
    "modules": {"boxctl": {"type": "boxctl", "enabled": true, "interactive": "disabled",
      "modules": {}, "rules": [], "addon": "", "variables": [
        {"name": "user_protect", "value": {"type": "username", "value": ["alice"]}}]}}})")
                      .value();
  std::get<vars::Username>(find_variable(*find_in(policy.modules, "boxctl"), "user_protect")->value)
      .value = {user};
  return policy;
}

// Publications into a private directory, under a lock of the test's own: the document and its
// policy text, nothing merged and nothing deployed.
class PublishTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("scene.json", "old scene");
    dir_.write("scene.policy", "old text");
    lock_directory_ = dir_.file("locks");
    auto lock = EditorLock::acquire({lock_directory_.c_str(), "test.lock", "the test's files"});
    ASSERT_TRUE(lock) << lock.error().joined();
    lock_.emplace(std::move(*lock));
  }

  Publication both(const Policy& policy) const {
    Publication publication = commit_of(dir_.file("scene.json"), policy, 1);
    publication.text_path = dir_.file("scene.policy");
    publication.merge_scene.reset();
    publication.sync.reset();
    return publication;
  }

  TempDir dir_;
  std::string lock_directory_;
  std::optional<EditorLock> lock_;
};

TEST_F(PublishTest, WritesTheDocumentAndItsPolicyTextAndSweepsStaleTemporaries) {
  dir_.write(".scene.json.tmp0123456789ab", "left by a killed writer");
  dir_.write(".scene.policy.tmpba9876543210", "left by a killed writer");
  const Policy policy = scene_protecting("bob");
  auto published = publish(*lock_, both(policy));
  ASSERT_TRUE(published) << published.error().joined();
  EXPECT_EQ(published->deployment, Deployment::None);
  EXPECT_EQ(dir_.read("scene.json"), serialize_policy(policy).value());
  EXPECT_EQ(dir_.read("scene.policy"), render_text(build_context(policy)));
  EXPECT_EQ(dir_.entries(), 3u) << "the two files and the lock directory, nothing else";
}

// A dry run writes nothing and hands back, for each file that would change, the bytes there and
// the bytes it would write; a file that would not change carries none.
TEST_F(PublishTest, ADryRunHandsBackWhatItCompared) {
  const Policy policy = scene_protecting("bob");
  dir_.write("scene.policy", render_text(build_context(policy)));
  Publication publication = both(policy);
  publication.mode.dry_run = true;
  auto published = publish(*lock_, publication);
  ASSERT_TRUE(published) << published.error().joined();
  ASSERT_EQ(published->files.size(), 2u);
  const FileOutcome& document = published->files[0];
  EXPECT_TRUE(document.changed);
  ASSERT_TRUE(document.compared.has_value());
  EXPECT_EQ(document.compared->before, "old scene");
  EXPECT_EQ(document.compared->after, serialize_policy(policy).value());
  EXPECT_FALSE(published->files[1].changed);
  EXPECT_FALSE(published->files[1].compared.has_value());
  EXPECT_EQ(dir_.read("scene.json"), "old scene");

  // A file that is not there yet compares as empty.
  std::filesystem::remove(dir_.file("scene.json"));
  published = publish(*lock_, publication);
  ASSERT_TRUE(published) << published.error().joined();
  ASSERT_TRUE(published->files[0].compared.has_value());
  EXPECT_EQ(published->files[0].compared->before, "");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("scene.json")));
}

// Each failure before the files are put in place leaves both as they were, with the step's
// context of the commit's wording (or the merge's).
TEST_F(PublishTest, AFailureBeforeThePlacingChangesNeitherFile) {
  struct Row {
    const char* name;
    Policy policy;
    bool text_directory_missing;
    const PublishWording* wording;
    std::string error;
  };
  Policy not_utf8 = scene_protecting("bob");
  not_utf8.addon = "bad \xff byte";
  const Row rows[] = {
      {"unsafe text", scene_protecting("a\nb"), false, &kCommitWording,
       "refusing to commit the scene: module \"boxctl\": variable \"user_protect\": value "
       "\"a\\nb\" holds a line break"},
      {"the policy text cannot be written", scene_protecting("bob"), true, &kCommitWording,
       "failed to save policy data: No such file or directory (os error 2)"},
      {"the document is not UTF-8", not_utf8, false, &kMergeWording,
       "failed to serialize merged policy: a string is not valid UTF-8"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Publication publication = both(row.policy);
    publication.wording = row.wording;
    if (row.text_directory_missing) publication.text_path = dir_.file("missing/scene.policy");
    auto published = publish(*lock_, publication);
    ASSERT_FALSE(published);
    EXPECT_EQ(published.error().joined(), row.error);
    EXPECT_EQ(dir_.read("scene.json"), "old scene");
    EXPECT_EQ(dir_.read("scene.policy"), "old text");
    EXPECT_EQ(dir_.entries(), 3u) << "no temporary file is left";
  }
}

}  // namespace
}  // namespace trelis
