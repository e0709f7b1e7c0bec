#include "journal/journal.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "journal/entry_record.hpp"
#include "support/own_log.hpp"
#include "support/temp_dir.hpp"

namespace trelis {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

Sha256Digest digest_of(const std::string& text) {
  return *sha256_of(text);
}

struct stat status_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// A journal in a temporary directory ("lib/trelis-scene/journal", its lost count in
// "run/trelis-scene"), and a directory "etc" where files are published as the publish routine
// does: a new file renamed over the old one.
class JournalTest : public ::testing::Test {
 protected:
  JournalTest() {
    fs::create_directories(dir.file("lib"));
    fs::create_directories(dir.file("run"));
    fs::create_directories(dir.file("etc"));
    place.directory = dir.file("lib/trelis-scene/journal");
    place.lost_count_directory = dir.file("run/trelis-scene");
    etc.reset(::open(dir.file("etc").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }

  PlacedFile publish(const std::string& name, const std::string& content) {
    dir.write("etc/.new", content);
    fs::rename(dir.file("etc/.new"), dir.file("etc/" + name));
    return {etc.get(), name, dir.file("etc/" + name)};
  }

  // An edit of the scene from document `before` to `after`, placed as etc/scene.json.
  Result<JournalEntry> edit(JournalWriter& journal, const std::optional<std::string>& before,
                            const std::string& after, DeploymentDone done = DeploymentDone::None,
                            bool succeeded = true) {
    JournalEntry entry;
    entry.who = current_actor();
    entry.what = {JournalOperationKind::Export, "add_user_protect", {"bob"}, std::nullopt};
    if (before) entry.scene.before = digest_of(*before);
    entry.scene.after = digest_of(after);
    entry.deployment = {done == DeploymentDone::None ? 1u : 0u, done};
    entry.outcome.succeeded = succeeded;
    return journal.append(entry, {publish("scene.json", after), std::nullopt});
  }

  std::vector<std::uint64_t> sequences() {
    auto reader = JournalReader::open(place.directory);
    EXPECT_TRUE(reader && *reader);
    auto entries = (**reader).entries();
    EXPECT_TRUE(entries) << entries.error().joined();
    std::vector<std::uint64_t> sequences;
    for (const JournalEntry& entry : entries->newest_first) sequences.push_back(entry.sequence);
    return sequences;
  }

  // Whether the version of `document` can be read back.
  bool kept(const std::string& document) {
    auto reader = JournalReader::open(place.directory);
    return reader && *reader && (**reader).scene_document(digest_of(document));
  }

  std::string log_bytes() { return dir.read("lib/trelis-scene/journal/entries").value_or(""); }

  TempDir dir;
  JournalPlace place;
  Fd etc;
};

// Everything an entry holds comes back as it was written, newest first, each with the next
// sequence number; the journal's directory and files are closed to others, and the scene
// document is kept as a hard link of the published file.
TEST_F(JournalTest, AWrittenEntryReadsBackFieldForField) {
  JournalEntry failed;
  failed.who = {1000, 0, 1000, 7, 4711, "/usr/bin/tansel"};
  failed.what = {JournalOperationKind::Export, "set_attr", {"alice", "wörk \"x\"", "1"}, {}};
  failed.scene = {digest_of("old scene"), digest_of("new scene"), std::nullopt};
  failed.policy = {digest_of("old text"), digest_of("new text"), std::nullopt};
  failed.deployment = {0, DeploymentDone::Incremental};
  failed.outcome = {false, "compileSectionPolicy", -3,
                    "failed to sync policy: failed to compile section policy: boxctl, ret=-3"};
  JournalEntry config;  // nothing optional: no hashes, no deployment asked, no login
  config.who = {0, 0, std::nullopt, std::nullopt, 1, ""};
  config.what = {JournalOperationKind::ConfigSet, "", {"box_enabled", "true"}, {}};

  const mode_t old_mask = ::umask(0);
  JournalWriter journal = JournalWriter::open(place);
  ::umask(old_mask);
  ASSERT_TRUE(journal.active());
  const PublishedFiles files{publish("scene.json", "new scene"), publish("policy", "new text")};
  const auto before = std::chrono::system_clock::now();
  auto first = journal.append(failed, files);
  auto second = journal.append(config, {});
  ASSERT_TRUE(first) << first.error().joined();
  ASSERT_TRUE(second) << second.error().joined();

  EXPECT_EQ(first->sequence, 1u);
  EXPECT_EQ(second->sequence, 2u);
  EXPECT_GE(first->time, std::chrono::floor<std::chrono::milliseconds>(before));
  EXPECT_LE(second->time, std::chrono::system_clock::now());
  EXPECT_EQ(first->scene.stamp, FileStamp::of(status_of(dir.file("etc/scene.json"))));
  EXPECT_EQ(first->policy.stamp, FileStamp::of(status_of(dir.file("etc/policy"))));
  EXPECT_FALSE(second->scene.stamp);

  auto reader = JournalReader::open(place.directory);
  ASSERT_TRUE(reader && *reader);
  auto entries = (**reader).entries();
  ASSERT_TRUE(entries) << entries.error().joined();
  ASSERT_EQ(entries->newest_first.size(), 2u);
  EXPECT_EQ(entries->damaged, 0u);
  EXPECT_EQ(entries->newest_first[0], *second);
  EXPECT_EQ(entries->newest_first[1], *first);
  // Only the writer sets what it sets.
  failed.sequence = first->sequence;
  failed.time = first->time;
  failed.scene.stamp = first->scene.stamp;
  failed.policy.stamp = first->policy.stamp;
  EXPECT_EQ(*first, failed);

  EXPECT_EQ(status_of(dir.file("lib/trelis-scene")).st_mode & 07777, 0755u);
  EXPECT_EQ(status_of(place.directory).st_mode & 07777, 0700u);
  EXPECT_EQ(status_of(place.directory + "/versions").st_mode & 07777, 0700u);
  EXPECT_EQ(status_of(place.directory + "/entries").st_mode & 07777, 0600u);
  const struct stat version =
      status_of(place.directory + "/versions/" + digest_of("new scene").hex());
  EXPECT_EQ(version.st_ino, status_of(dir.file("etc/scene.json")).st_ino);
  EXPECT_EQ((**reader).scene_document(digest_of("new scene")), "new scene");
}

// A record cut short by a crash or a full disk, or bytes in its place that are not a record, is
// not an entry: readers skip it, and the next writer cuts it away and appends after the entries
// before it, whose bytes stay as they were.
TEST_F(JournalTest, ATornLastRecordIsIgnoredAndCutByTheNextWriter) {
  JournalEntry sample;
  sample.sequence = 3;
  const std::string record = *entry_record(sample);
  std::string changed = record;
  changed[10] = changed[10] == '1' ? '2' : '1';
  struct Row {
    const char* name;
    std::string tail;
  };
  const Row rows[] = {
      {"half a record", record.substr(0, record.size() / 2)},
      {"a record without its line break", record.substr(0, record.size() - 1)},
      {"zeros, as a crash can leave them", std::string(record.size(), '\0')},
      {"a line whose check does not match", changed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(place.directory);
    JournalWriter journal = JournalWriter::open(place);
    ASSERT_TRUE(edit(journal, std::nullopt, "one"));
    ASSERT_TRUE(edit(journal, "one", "two"));
    const std::string whole = log_bytes();
    std::ofstream(place.directory + "/entries", std::ios::app | std::ios::binary) << row.tail;

    EXPECT_EQ(sequences(), (std::vector<std::uint64_t>{2, 1}));
    auto reader = JournalReader::open(place.directory);
    EXPECT_EQ((**reader).entries()->damaged, 0u);

    auto third = edit(journal, "two", "three");
    ASSERT_TRUE(third) << third.error().joined();
    EXPECT_EQ(third->sequence, 3u);
    const std::string after = log_bytes();
    EXPECT_EQ(after.substr(0, whole.size()), whole);
    EXPECT_EQ(after.substr(whole.size()), *entry_record(*third));
    EXPECT_EQ(sequences(), (std::vector<std::uint64_t>{3, 2, 1}));
  }
}

// A damaged record before whole ones (a fault of the disk, an edit by hand) is skipped and
// counted by readers, and left as it is by writers.
TEST_F(JournalTest, ADamagedRecordBeforeWholeOnesIsSkippedAndLeftAlone) {
  JournalWriter journal = JournalWriter::open(place);
  ASSERT_TRUE(edit(journal, std::nullopt, "one"));
  ASSERT_TRUE(edit(journal, "one", "two"));
  std::string bytes = log_bytes();
  bytes[bytes.find("\"pid\":") + 6] ^= 1;  // a digit of the first record's pid
  dir.write("lib/trelis-scene/journal/entries", bytes);
  ASSERT_TRUE(edit(journal, "two", "three"));
  EXPECT_EQ(sequences(), (std::vector<std::uint64_t>{3, 2}));
  auto reader = JournalReader::open(place.directory);
  EXPECT_EQ((**reader).entries()->damaged, 1u);
  EXPECT_TRUE(log_bytes().starts_with(bytes));
}

// A compaction keeps the newest entries, and however old, the newest that deployed and the newest
// that tried to; the versions only the dropped entries named go with them.
TEST_F(JournalTest, CompactionKeepsTheLastEntriesAndWhatIsInForce) {
  place.limits = {.entries = 3, .compact_above = 5, .version_bytes = 1 << 20};
  JournalWriter journal = JournalWriter::open(place);
  ASSERT_TRUE(edit(journal, std::nullopt, "doc 1", DeploymentDone::Full));
  ASSERT_TRUE(edit(journal, std::nullopt, "doc 2", DeploymentDone::Incremental, false));
  for (int i = 3; i <= 8; ++i) ASSERT_TRUE(edit(journal, std::nullopt, "doc " + std::to_string(i)));
  EXPECT_EQ(sequences(), (std::vector<std::uint64_t>{8, 7, 6, 2, 1}));
  for (int i = 1; i <= 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kept("doc " + std::to_string(i)), i <= 2 || i >= 6);
  }
  auto ninth = edit(journal, std::nullopt, "doc 9");
  ASSERT_TRUE(ninth);
  EXPECT_EQ(ninth->sequence, 9u);
}

// Beyond their budget of bytes, the versions named least recently go first, but never the
// version in force nor the one last deployed.
TEST_F(JournalTest, VersionsBeyondTheirBudgetGoOldestFirst) {
  place.limits.version_bytes = 250;
  const std::string a(100, 'a'), b(100, 'b'), c(100, 'c'), d(100, 'd');
  JournalWriter journal = JournalWriter::open(place);
  ASSERT_TRUE(edit(journal, std::nullopt, a, DeploymentDone::Full));
  ASSERT_TRUE(edit(journal, a, b));
  ASSERT_TRUE(edit(journal, b, c));
  EXPECT_TRUE(kept(a) && !kept(b) && kept(c));
  ASSERT_TRUE(edit(journal, c, d));
  EXPECT_TRUE(kept(a) && !kept(b) && !kept(c) && kept(d));
  EXPECT_EQ(sequences().size(), 4u);
}

// A kept version whose bytes changed (here: the live file it is a link of, written in place) is
// reported and never returned.
TEST_F(JournalTest, AKeptVersionChangedOnDiskIsNeverReturned) {
  JournalWriter journal = JournalWriter::open(place);
  ASSERT_TRUE(edit(journal, std::nullopt, "the scene as published"));
  std::ofstream(dir.file("etc/scene.json"), std::ios::trunc | std::ios::binary) << "by hand";
  auto reader = JournalReader::open(place.directory);
  auto read = (**reader).scene_document(digest_of("the scene as published"));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().joined(),
            "the kept version " + digest_of("the scene as published").hex() +
                " of the scene document was changed on disk: its bytes have the SHA-256 " +
                digest_of("by hand").hex() + "; it is not used");
}

// The hash of a file before a publication is the newest entry's while the file is the one that
// entry recorded, without reading it (the entry here records a hash the file does not have, to
// show it); once the file is changed by hand, it is hashed, and the scene document kept.
TEST_F(JournalTest, HashesBeforeComeFromTheNewestEntryWhileTheFileIsUnchanged) {
  JournalWriter journal = JournalWriter::open(place);
  const PlacedFile scene = publish("scene.json", "published");
  const PlacedFile text = publish("policy", "text");
  JournalEntry entry;
  entry.scene.after = digest_of("recorded");
  entry.policy.after = digest_of("recorded text");
  ASSERT_TRUE(journal.append(entry, {scene, text}));
  struct Row {
    JournalFileRole role;
    PlacedFile file;
    std::string recorded;
  };
  for (const Row& row : {Row{JournalFileRole::SceneDocument, scene, "recorded"},
                         Row{JournalFileRole::PolicyText, text, "recorded text"}}) {
    EXPECT_EQ(journal.hash_before(row.role, row.file), digest_of(row.recorded));
  }

  std::ofstream(dir.file("etc/scene.json"), std::ios::app | std::ios::binary) << " by hand";
  EXPECT_EQ(journal.hash_before(JournalFileRole::SceneDocument, scene),
            digest_of("published by hand"));
  EXPECT_TRUE(kept("published by hand"));
  EXPECT_EQ(journal.hash_before(JournalFileRole::PolicyText, {etc.get(), "missing", "missing"}),
            std::nullopt);
}

// An entry that cannot be written (here the journal's place is a file) changes nothing else: it
// is logged with the reason and counted, and the next entry written says how many were lost and
// takes them off the count.
TEST_F(JournalTest, LostEntriesAreLoggedCountedAndToldByTheNextEntry) {
  dir.write("lib/file", "x");
  JournalPlace broken = place;
  broken.directory = dir.file("lib/file/journal");
  JournalEntry change;
  change.who = {0, 0, std::nullopt, std::nullopt, 1, "/usr/bin/tansel"};
  change.what = {JournalOperationKind::Export, "add_user_protect", {"bob"}, {}};
  auto log = testing::log_of([&] {
    JournalWriter::open(broken).record(change, {});
    JournalWriter::open(broken).record(change, {});
    JournalWriter::open(place).record(change, {});
  });
  if (!log) GTEST_SKIP() << "the system allows no user namespace";
  ASSERT_EQ(log->size(), 3u);
  const std::string failure =
      "journal: could not record the change (uid 0 /usr/bin/tansel: add_user_protect bob: "
      "saved): failed to open the journal " +
      broken.directory + ": Not a directory (os error 20)";
  for (int i = 0; i < 2; ++i) EXPECT_TRUE((*log)[i].ends_with(failure)) << (*log)[i];
  EXPECT_TRUE(
      (*log)[2].ends_with("add_user_protect bob: saved (2 earlier changes were not "
                          "journaled)"))
      << (*log)[2];

  auto reader = JournalReader::open(place.directory);
  ASSERT_TRUE(reader && *reader);
  EXPECT_EQ((**reader).entries()->newest_first.at(0).lost_before, 2u);
  EXPECT_EQ(dir.read("run/trelis-scene/journal.lost"), "0\n");
  EXPECT_EQ(status_of(dir.file("run/trelis-scene/journal.lost")).st_mode & 07777, 0600u);
}

}  // namespace
}  // namespace trelis
