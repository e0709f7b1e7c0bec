#include "journal/entry_record.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace trelis {
namespace {

using namespace std::chrono;

JournalEntry full_entry() {
  JournalEntry entry;
  entry.sequence = 7;
  entry.time = sys_days(year{2026} / 12 / 14) + hours(3) + milliseconds(5);
  entry.who = {1000, 0, 1000, 3, 4711, "/usr/bin/tansel"};
  entry.what = {JournalOperationKind::Export, "set_attr", {"alice", "wörk \"x\"", "1"}, {}};
  entry.scene = {sha256_of("old").value(), sha256_of("new").value(), FileStamp{1, 2, 3, 4, 5}};
  entry.compiled = true;
  entry.version = "0.1.0";
  entry.deployment = {kSyncAutomatic, Deployment::Incremental};
  entry.outcome = {false, "compileSectionPolicy", -3, "failed to sync policy"};
  entry.lost_before = 2;
  entry.repeats = 3;
  entry.last_time = entry.time + seconds(9);
  return entry;
}

// Every field comes back as it was written; an entry with nothing optional set too.
TEST(EntryRecordTest, AnEntryReadsBackFieldForField) {
  JournalEntry bare;
  bare.what = {JournalOperationKind::ConfigSet, "", {"box_enabled", "true"}, {}};
  for (JournalEntry entry : {full_entry(), bare}) {
    auto record = entry_record(entry);
    ASSERT_TRUE(record) << record.error().joined();
    ASSERT_TRUE(record->ends_with("\"}\n"));
    auto read = parse_entry_record(std::string_view(*record).substr(0, record->size() - 1));
    ASSERT_TRUE(read) << read.error().joined();
    EXPECT_EQ(*read, entry);
    EXPECT_EQ(record_sequence(*record), entry.sequence);
  }
}

// What a caller gives is bounded: each text at 255 bytes of valid UTF-8 with the length and
// SHA-256 of what was given, and the whole record at 16 KiB, the arguments that do not fit left
// out and counted. Control and layout characters never stand raw in a record.
TEST(EntryRecordTest, TextsAndRecordsAreBounded) {
  const std::string huge(2 << 20, 'n');
  JournalEntry entry = full_entry();
  entry.what.name = huge;
  entry.what.arguments.assign(200, BoundedText(std::string(300, 'a') + "\u202e\x7f\xc2\x9b"));
  auto record = entry_record(entry);
  ASSERT_TRUE(record) << record.error().joined();
  EXPECT_LE(record->size(), kMaxRecordBytes);
  EXPECT_EQ(entry.what.name.text, std::string(255, 'n'));
  ASSERT_TRUE(entry.what.name.cut);
  EXPECT_EQ(entry.what.name.cut->bytes, huge.size());
  EXPECT_EQ(entry.what.name.cut->sha256, sha256_of(huge).value());
  EXPECT_GT(entry.what.arguments_left_out, 150U);
  EXPECT_EQ(entry.what.arguments.size() + entry.what.arguments_left_out, 200U);
  EXPECT_EQ(record->find("\u202e"), std::string::npos);
  EXPECT_EQ(record->find('\x7f'), std::string::npos);
  auto read = parse_entry_record(std::string_view(*record).substr(0, record->size() - 1));
  ASSERT_TRUE(read) << read.error().joined();
  EXPECT_EQ(*read, entry);

  EXPECT_EQ(BoundedText("x\xff").text, "x\uFFFD") << "invalid UTF-8 is replaced, and said";
  EXPECT_TRUE(BoundedText("x\xff").cut);
  EXPECT_EQ(BoundedText(std::string(254, 'a') + "é").text, std::string(254, 'a'))
      << "cut between two characters";
}

// The records written before the policy text was told by what it is compiled from, and before
// texts were bounded, are still read: the policy text as compiled when a hash after was recorded,
// a text too long as cut.
TEST(EntryRecordTest, RecordsOfTheFirstKindAreStillRead) {
  const std::string body =
      R"({"seq":3,"time":"2026-12-14T03:07:01.123Z","who":{"uid":0,"euid":0,"login_uid":null,)"
      R"("session":null,"pid":1,"exe":"/usr/bin/tansel"},"what":{"kind":"export",)"
      R"("name":"remove_user_protect","arguments":[")" +
      std::string(1000, 'x') +
      R"("],"rollback_of":null},"scene":{"before":null,"after":null,"stamp":null},)"
      R"("policy":{"before":null,"after":")" +
      sha256_of("text").value().hex() +
      R"(","stamp":null},"deployment":{"asked":0,"done":"compile_only"},)"
      R"("outcome":{"succeeded":true,"failed_call":"","code":null,"error":""},"lost_before":0})";
  // Sealed as the first writer sealed its records.
  const std::string unsealed = body.substr(0, body.size() - 1);
  const std::string line =
      unsealed + ",\"check\":\"" + sha256_of(unsealed).value().hex().substr(0, 16) + "\"}";
  auto read = parse_entry_record(line);
  ASSERT_TRUE(read) << read.error().joined();
  EXPECT_TRUE(read->compiled);
  EXPECT_EQ(read->deployment.done, Deployment::CompileOnly);
  EXPECT_EQ(read->what.arguments.at(0).text, std::string(255, 'x'));
  EXPECT_EQ(read->what.arguments.at(0).cut->bytes, 1000U);
  EXPECT_EQ(read->repeats, 1U);
  EXPECT_EQ(read->version.text, "");
}

// A line cut short or changed is not a record; a record of a kind this reader does not know
// still tells its sequence number.
TEST(EntryRecordTest, OnlyWholeRecordsAreRead) {
  JournalEntry entry = full_entry();
  std::string record = entry_record(entry).value();
  record.pop_back();
  std::string changed = record;
  changed[20] = changed[20] == '1' ? '2' : '1';
  for (const std::string& line : {record.substr(0, record.size() / 2), changed,
                                  std::string(record.size(), '\0'), std::string()}) {
    EXPECT_FALSE(whole_record(line).value());
    EXPECT_FALSE(parse_entry_record(line));
  }
  EXPECT_EQ(record_sequence(R"({"seq":18446744073709551615,"later":1})"), 18446744073709551615ULL);
  EXPECT_FALSE(record_sequence(R"({"seq":-1,)"));
}

// The public JSON is the record's fields without the writer's own.
TEST(EntryRecordTest, ThePublicJsonLeavesOutTheWritersOwnFields) {
  const std::string json = entry_json(full_entry());
  EXPECT_TRUE(json.starts_with(R"({"seq":7,"time":"2026-12-14T03:00:00.005Z","who":{"uid":1000,)"))
      << json;
  EXPECT_EQ(json.find("stamp"), std::string::npos) << json;
  EXPECT_EQ(json.find("check"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("version":"0.1.0")"), std::string::npos) << json;
  EXPECT_TRUE(json.ends_with(R"("repeats":3,"last_time":"2026-12-14T03:00:09.005Z"})")) << json;
}

}  // namespace
}  // namespace trelis
