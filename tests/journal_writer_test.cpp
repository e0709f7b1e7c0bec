// The scene journal's writer and reader at the system's place, in this process: what an entry
// holds, what the log keeps within its bounds, the kept versions, and what becomes of an entry
// that cannot be written. The sandbox gives each test a fresh /var/lib and /run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "journal/entry_record.hpp"
#include "journal/journal.hpp"
#include "sandbox_fixture.hpp"
#include "scene_fixtures.hpp"

namespace trelis::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr const char* kSceneDirectory = "/etc/trelis-scene/scene";
constexpr const char* kEntries = "/var/lib/trelis-scene/journal/entries";
constexpr const char* kVersions = "/var/lib/trelis-scene/journal/versions";

Sha256Digest digest_of(const std::string& text) {
  return sha256_of(text).value();
}

struct stat status_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// A writer of the system's journal (the sandbox's) with the limits a test sets, and the scene
// document published as the publish routine publishes it.
class JournalWriterTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    fs::create_directories(kSceneDirectory);
    scene_directory.reset(::open(kSceneDirectory, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }

  JournalWriter writer() const { return JournalWriter::open(place); }

  // Writes `content` to a new file, keeps it as a version and puts it in place of the scene
  // document, as a publication does.
  PlacedFile publish(JournalWriter& journal, const std::string& content) {
    const std::string fresh = std::string(kSceneDirectory) + "/.new";
    std::ofstream(fresh, std::ios::binary) << content;
    const Fd fd(::open(fresh.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(journal.keep_version(digest_of(content), fd.get(), fresh));
    fs::rename(fresh, kSceneDocument);
    return scene();
  }
  PlacedFile scene() const { return {scene_directory.get(), "qel_boxctl.json", kSceneDocument}; }

  // An edit of the scene from `before` to `after`.
  JournalEntry edit_entry(const std::optional<std::string>& before, const std::string& after,
                          Deployment done = Deployment::None, bool succeeded = true) const {
    JournalEntry entry;
    entry.who = current_actor();
    entry.what = {JournalOperationKind::Export, "add_user_protect", {"bob"}, std::nullopt};
    if (before) entry.scene.before = digest_of(*before);
    entry.scene.after = digest_of(after);
    entry.compiled = true;
    entry.deployment = {done == Deployment::None ? kSyncSaveOnly : kSyncAutomatic, done};
    entry.outcome.succeeded = succeeded;
    return entry;
  }
  Result<JournalEntry> edit(JournalWriter& journal, const std::optional<std::string>& before,
                            const std::string& after, Deployment done = Deployment::None,
                            bool succeeded = true) {
    return journal.append(edit_entry(before, after, done, succeeded), publish(journal, after));
  }

  std::vector<JournalEntry> entries() const {
    auto reader = JournalReader::open();
    EXPECT_TRUE(reader && *reader);
    auto read = (**reader).entries();
    EXPECT_TRUE(read) << read.error().joined();
    return read->newest_first;
  }
  std::vector<std::uint64_t> sequences() const {
    std::vector<std::uint64_t> found;
    for (const JournalEntry& entry : entries()) found.push_back(entry.sequence);
    return found;
  }
  bool kept(const std::string& document) const {
    auto reader = JournalReader::open();
    return reader && *reader && (**reader).scene_document(digest_of(document));
  }
  std::string log_bytes() const { return sandbox->read_file(kEntries); }
  Lines journal_messages() {
    Lines found;
    for (const std::string& message : syslog->all_messages()) {
      if (message.starts_with("journal: ")) found.push_back(message);
    }
    return found;
  }

  JournalPlace place;
  Fd scene_directory;
};

// Everything an entry holds comes back as it was written, newest first, each with the next
// sequence number; the journal's directory and files are closed to others, and a kept version is
// a file of its own, sharing no inode with the live document.
TEST_F(JournalWriterTest, AWrittenEntryReadsBackFieldForField) {
  JournalEntry failed = edit_entry("old scene", "new scene", Deployment::Incremental, false);
  failed.what = {JournalOperationKind::Export, "set_attr", {"alice", "wörk \"x\"", "1"}, {}};
  failed.outcome = {false, "compileSectionPolicy", -3, "failed to sync policy: ret=-3"};
  JournalEntry config;  // nothing optional: no hashes, no deployment asked, no login
  config.who = {0, 0, std::nullopt, std::nullopt, 1, ""};
  config.what = {JournalOperationKind::ConfigSet, "", {"box_enabled", "true"}, {}};

  const mode_t old_mask = ::umask(0);
  JournalWriter journal = writer();
  ::umask(old_mask);
  ASSERT_TRUE(journal.active());
  const PlacedFile document = publish(journal, "new scene");
  auto first = journal.append(failed, document);
  auto second = journal.append(config, std::nullopt);
  ASSERT_TRUE(first) << first.error().joined();
  ASSERT_TRUE(second) << second.error().joined();
  EXPECT_EQ(first->sequence, 1U);
  EXPECT_EQ(second->sequence, 2U);
  EXPECT_EQ(first->version.text, program_version());
  EXPECT_EQ(first->scene.stamp, FileStamp::of(status_of(kSceneDocument)));
  EXPECT_EQ(entries(), (std::vector<JournalEntry>{*second, *first}));
  failed.sequence = first->sequence;
  failed.time = first->time;
  failed.version = first->version;
  failed.scene.stamp = first->scene.stamp;
  EXPECT_EQ(*first, failed) << "only the writer sets what it sets";

  EXPECT_EQ(status_of("/var/lib/trelis-scene").st_mode & 07777, 0755U);
  EXPECT_EQ(status_of("/var/lib/trelis-scene/journal").st_mode & 07777, 0700U);
  EXPECT_EQ(status_of(kVersions).st_mode & 07777, 0700U);
  EXPECT_EQ(status_of(kEntries).st_mode & 07777, 0600U);
  const struct stat version =
      status_of(std::string(kVersions) + "/" + digest_of("new scene").hex());
  EXPECT_EQ(version.st_mode & 07777, 0600U);
  EXPECT_NE(version.st_ino, status_of(kSceneDocument).st_ino);
  EXPECT_EQ(version.st_nlink, 1U);
}

// A record cut short by a crash or a full disk, or bytes in its place that are not a record, is
// not an entry: readers skip it, and the next writer cuts it away and appends after the entries
// before it, whose bytes stay as they were.
TEST_F(JournalWriterTest, ATornLastRecordIsIgnoredAndCutByTheNextWriter) {
  JournalEntry sample;
  sample.sequence = 3;
  const std::string record = entry_record(sample).value();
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
    fs::remove_all("/var/lib/trelis-scene/journal");
    JournalWriter journal = writer();
    ASSERT_TRUE(edit(journal, std::nullopt, "one"));
    ASSERT_TRUE(edit(journal, "one", "two"));
    const std::string whole = log_bytes();
    std::ofstream(kEntries, std::ios::app | std::ios::binary) << row.tail;
    EXPECT_EQ(sequences(), (std::vector<std::uint64_t>{2, 1}));

    auto third = edit(journal, "two", "three");
    ASSERT_TRUE(third) << third.error().joined();
    EXPECT_EQ(third->sequence, 3U);
    const std::string after = log_bytes();
    EXPECT_EQ(after.substr(0, whole.size()), whole);
    JournalEntry written = *third;
    EXPECT_EQ(after.substr(whole.size()), entry_record(written).value());
  }
}

// A damaged record before whole ones (a fault of the disk, an edit by hand) is skipped and
// counted by readers, and left as it is by writers.
TEST_F(JournalWriterTest, ADamagedRecordBeforeWholeOnesIsSkippedAndLeftAlone) {
  JournalWriter journal = writer();
  ASSERT_TRUE(edit(journal, std::nullopt, "one"));
  ASSERT_TRUE(edit(journal, "one", "two"));
  std::string bytes = log_bytes();
  bytes[bytes.find("\"pid\":") + 6] ^= 1;  // a digit of the first record's pid
  sandbox->write_file(kEntries, bytes);
  ASSERT_TRUE(edit(journal, "two", "three"));
  EXPECT_EQ(sequences(), (std::vector<std::uint64_t>{3, 2}));
  auto reader = JournalReader::open();
  EXPECT_EQ((**reader).entries()->damaged, 1U);
  EXPECT_TRUE(log_bytes().starts_with(bytes));
}

// A whole record of a later kind, unreadable here, still counts for the next sequence number;
// a number that would wrap is never used: the entry is lost, counted and logged.
TEST_F(JournalWriterTest, SequenceNumbersFollowTheLargestAndNeverWrap) {
  JournalWriter journal = writer();
  ASSERT_TRUE(edit(journal, std::nullopt, "one"));
  auto sealed = [](const std::string& body) {
    return body + ",\"check\":\"" + digest_of(body).hex().substr(0, 16) + "\"}\n";
  };
  std::ofstream(kEntries, std::ios::app) << sealed(R"({"seq":41,"later":"kind")");
  auto next = edit(journal, "one", "two");
  ASSERT_TRUE(next) << next.error().joined();
  EXPECT_EQ(next->sequence, 42U);

  std::ofstream(kEntries, std::ios::app)
      << sealed("{\"seq\":" + std::to_string(std::numeric_limits<std::uint64_t>::max()) +
                ",\"later\":\"kind\"");
  journal.record(edit_entry("two", "three"), publish(journal, "three"));
  const Lines messages = journal_messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().find("has used every sequence number; none is used again"),
            std::string::npos)
      << messages.back();
  EXPECT_EQ(sandbox->read_file("/run/trelis-scene/journal.lost"), "1\n");
  EXPECT_EQ(sequences(), (std::vector<std::uint64_t>{42, 1}));
}

// A call that changes nothing, repeated, is one entry with a count; a compaction keeps the last
// changes, however many calls that changed nothing came after them (300 here), and with them the
// version in force; what is in force stays, however old.
TEST_F(JournalWriterTest, CallsThatChangeNothingNeverPushOutTheLastChange) {
  place.limits.changes = 3;
  place.limits.unchanged = 2;
  place.limits.log_bytes = 16 << 10;
  JournalWriter journal = writer();
  ASSERT_TRUE(edit(journal, std::nullopt, "doc 1", Deployment::Full));
  publish(journal, "an orphan");  // kept, but no entry names it: a publication that failed
  for (int i = 2; i <= 5; ++i)
    ASSERT_TRUE(edit(journal, "doc " + std::to_string(i - 1), "doc " + std::to_string(i)));
  for (int i = 0; i < 300; ++i) {
    JournalEntry nothing = edit_entry("doc 5", "doc 5");
    nothing.what.arguments = {"nobody" + std::to_string(i % 150)};
    ASSERT_TRUE(journal.append(nothing, scene()));
  }
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(journal.append(edit_entry("doc 5", "doc 5"), scene()));

  const std::vector<JournalEntry> journal_entries = entries();
  ASSERT_GE(journal_entries.size(), 5U);
  EXPECT_EQ(journal_entries.front().repeats, 10U) << "the same call ten times is one entry";
  EXPECT_TRUE(journal_entries.front().last_time);
  const auto has = [&](std::uint64_t sequence) {
    return std::any_of(journal_entries.begin(), journal_entries.end(),
                       [&](const JournalEntry& entry) { return entry.sequence == sequence; });
  };
  for (std::uint64_t sequence : {1U, 3U, 4U, 5U}) EXPECT_TRUE(has(sequence)) << sequence;
  EXPECT_FALSE(has(2)) << "the oldest change beyond the three";
  EXPECT_LT(journal_entries.size(), 40U) << "the calls that changed nothing are not all kept";
  EXPECT_LE(fs::file_size(kEntries), place.limits.log_bytes + kMaxRecordBytes);
  EXPECT_TRUE(kept("doc 5") && kept("doc 1") && kept("doc 4"));
  EXPECT_FALSE(kept("an orphan")) << "named by no entry";
}

// A kept version altered on disk is never returned, and the next publication of its bytes
// replaces it.
TEST_F(JournalWriterTest, AnAlteredVersionIsReplacedByTheNextPublicationOfItsBytes) {
  JournalWriter journal = writer();
  ASSERT_TRUE(edit(journal, std::nullopt, "the scene as published"));
  const std::string version =
      std::string(kVersions) + "/" + digest_of("the scene as published").hex();
  sandbox->write_file(version, "by hand");
  auto reader = JournalReader::open();
  auto read = (**reader).scene_document(digest_of("the scene as published"));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().joined(),
            "the kept version " + digest_of("the scene as published").hex() +
                " of the scene document was changed on disk: its bytes have the SHA-256 " +
                digest_of("by hand").hex() + "; it is not used");

  publish(journal, "the scene as published");
  EXPECT_EQ((**reader).scene_document(digest_of("the scene as published")),
            "the scene as published");
  EXPECT_EQ(std::distance(fs::directory_iterator(kVersions), {}), 1) << "no temporary file is left";
}

// The hash of the scene document is the newest entry's while the file is the one that entry
// recorded and its version is kept, without reading it (the entry here records the hash of
// another text of the same size, to show it); once that version is gone (a crash came before it
// was written back) or the file is changed by hand, the file is hashed, and kept.
TEST_F(JournalWriterTest, TheSceneIsHashedOnlyWhenItIsNotTheOneLastRecorded) {
  JournalWriter journal = writer();
  JournalEntry entry = edit_entry(std::nullopt, "rEcOrDeD!");
  ASSERT_TRUE(journal.append(entry, publish(journal, "published")));
  const std::string version = std::string(kVersions) + "/" + digest_of("rEcOrDeD!").hex();
  sandbox->write_file(version, "rEcOrDeD!", 0600);
  EXPECT_EQ(journal.hash_scene(scene()), digest_of("rEcOrDeD!"));
  std::filesystem::remove(version);
  EXPECT_EQ(journal.hash_scene(scene()), digest_of("published"));

  std::ofstream(kSceneDocument, std::ios::app | std::ios::binary) << " by hand";
  EXPECT_EQ(journal.hash_scene(scene()), digest_of("published by hand"));
  EXPECT_TRUE(kept("published by hand"));
  EXPECT_EQ(journal.hash_scene({scene_directory.get(), "missing", "missing"}), std::nullopt);
}

// An entry that cannot be written (here the journal's place is a file) changes nothing else: it
// is logged with the reason and counted, and the next entry written says how many were lost and
// takes them off the count.
TEST_F(JournalWriterTest, LostEntriesAreLoggedCountedAndToldByTheNextEntry) {
  sandbox->write_file("/var/lib/trelis-scene/file", "x");
  JournalPlace broken = place;
  broken.directory = "/var/lib/trelis-scene/file/journal";
  JournalEntry change;
  change.who = {0, 0, std::nullopt, std::nullopt, 1, "/usr/bin/tansel"};
  change.what = {JournalOperationKind::Export, "add_user_protect", {"bob"}, {}};
  JournalWriter::open(broken).record(change, std::nullopt);
  JournalWriter::open(broken).record(change, std::nullopt);
  writer().record(change, std::nullopt);
  const Lines messages = journal_messages();
  ASSERT_EQ(messages.size(), 3U);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(messages[i],
              "journal: could not record the change (uid 0 /usr/bin/tansel: add_user_protect "
              "bob: saved): failed to open the journal " +
                  broken.directory + ": Not a directory (os error 20)");
  }
  EXPECT_TRUE(
      messages[2].ends_with("add_user_protect bob: saved (2 earlier changes were not journaled)"))
      << messages[2];
  EXPECT_EQ(entries().at(0).lost_before, 2U);
  EXPECT_EQ(sandbox->read_file("/run/trelis-scene/journal.lost"), "0\n");
  EXPECT_EQ(status_of("/run/trelis-scene/journal.lost").st_mode & 07777, 0600U);
}

// What writers killed before they finished left (a compaction's log, a version) goes at the next
// append, whoever makes it.
TEST_F(JournalWriterTest, TheTemporariesOfKilledWritersGoAtEveryAppend) {
  JournalWriter journal = writer();
  ASSERT_TRUE(edit(journal, std::nullopt, "one"));
  const std::string left[] = {
      "/var/lib/trelis-scene/journal/.entries.tmp0123456789ab",
      std::string(kVersions) + "/." + digest_of("x").hex() + ".tmpba9876543210"};
  for (const std::string& path : left) sandbox->write_file(path, "left by a killed writer", 0600);
  JournalEntry config;
  config.what = {JournalOperationKind::ConfigSet, "", {"box_enabled", "true"}, {}};
  ASSERT_TRUE(journal.append(config, std::nullopt));
  for (const std::string& path : left) EXPECT_FALSE(fs::exists(path)) << path;
}

// A journal below a directory that another user could change is refused, as links through such
// directories are: its entries are lost, counted and logged, and readers refuse it.
TEST_F(JournalWriterTest, AJournalBelowADirectoryOthersMayChangeIsRefused) {
  JournalWriter first = writer();
  ASSERT_TRUE(edit(first, std::nullopt, "one"));
  struct Row {
    const char* directory;
    std::function<void()> make_unsafe;
    std::string why;
  };
  const Row rows[] = {
      {"/var/lib/trelis-scene", [] { ::chmod("/var/lib/trelis-scene", 0777); },
       "is writable by group or others (mode 0777)"},
      {"/var/lib", [] { ::chown("/var/lib", 65534, 0); }, "belongs to user 65534"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.directory);
    const struct stat before = status_of(row.directory);
    row.make_unsafe();
    writer().record(edit_entry("one", "one"), scene());
    const std::string refusal = "refusing the way to /var/lib/trelis-scene: the directory " +
                                std::string(row.directory) + " " + row.why;
    EXPECT_NE(journal_messages().back().find(refusal), std::string::npos)
        << journal_messages().back();
    auto reader = JournalReader::open();
    ASSERT_FALSE(reader);
    EXPECT_EQ(reader.error().joined(), refusal);
    ASSERT_EQ(::chmod(row.directory, before.st_mode & 07777), 0);
    ASSERT_EQ(::chown(row.directory, before.st_uid, before.st_gid), 0);
  }
  EXPECT_EQ(sandbox->read_file("/run/trelis-scene/journal.lost"), "2\n");
  EXPECT_EQ(sequences(), std::vector<std::uint64_t>{1});
}

}  // namespace
}  // namespace trelis::testing
