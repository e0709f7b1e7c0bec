#include "journal/entry.hpp"

#include <string>

#include <gtest/gtest.h>

namespace trelis {
namespace {

using namespace std::chrono;

JournalEntry entry_of(JournalOperation what, DeploymentDone done, JournalOutcome outcome = {}) {
  JournalEntry entry;
  entry.sequence = 42;
  entry.time =
      sys_days(year{2026} / 12 / 14) + hours(3) + minutes(7) + seconds(1) + milliseconds(123);
  entry.who = {0, 0, std::nullopt, std::nullopt, 4711, "/usr/bin/tansel"};
  entry.what = std::move(what);
  entry.deployment = {0, done};
  entry.outcome = std::move(outcome);
  return entry;
}

// What history and the system log show of an entry: one line, whatever the texts hold.
TEST(JournalEntryTest, TheSummaryLine) {
  using enum JournalOperationKind;
  const JournalOperation add_bob{Export, "add_user_protect", {"bob"}, std::nullopt};
  struct Row {
    JournalEntry entry;
    std::string line;
  };
  std::vector<Row> rows = {
      {entry_of(add_bob, DeploymentDone::Incremental),
       "42 2026-12-14T03:07:01.123Z uid 0 /usr/bin/tansel: add_user_protect bob: deployed "
       "incrementally"},
      {entry_of(add_bob, DeploymentDone::Incremental,
                {false, "compileSectionPolicy", -3, "failed to sync policy: ..."}),
       "42 2026-12-14T03:07:01.123Z uid 0 /usr/bin/tansel: add_user_protect bob: incremental "
       "deployment failed: compileSectionPolicy returned -3"},
      {entry_of({Command, "trelis2-halvo-tool", {"merge", "-b", "my base.json", "-o", "it's"}, {}},
                DeploymentDone::None, {false, "", std::nullopt, "no space\nleft"}),
       "42 2026-12-14T03:07:01.123Z uid 0 /usr/bin/tansel: trelis2-halvo-tool merge -b "
       "'my base.json' -o 'it'\\''s': failed: no space\\nleft"},
      {entry_of({ConfigSet, "", {"box_enabled", "true"}, {}}, DeploymentDone::None),
       "42 2026-12-14T03:07:01.123Z uid 0 /usr/bin/tansel: config set box_enabled true: saved, "
       "not deployed"},
      {entry_of({Rollback, "", {}, 41}, DeploymentDone::Full),
       "42 2026-12-14T03:07:01.123Z uid 0 /usr/bin/tansel: rollback of 41: deployed in full"},
      {entry_of({Request, "set_attr", {"alice", "work", "1"}, {}}, DeploymentDone::CompileOnly),
       "42 2026-12-14T03:07:01.123Z uid 0 /usr/bin/tansel: plug-in request set_attr alice work 1: "
       "compiled for the next start"},
  };
  // Another user's login, a set-user-id caller, no deployment asked, lost entries before.
  JournalEntry other = entry_of({Export, "set_module_status", {"1"}, {}}, DeploymentDone::None);
  other.who = {1000, 0, 1000, 3, 4711, "/opt/x\ny"};
  other.deployment.asked.reset();
  other.lost_before = 2;
  rows.push_back({other,
                  "42 2026-12-14T03:07:01.123Z uid 1000 euid 0 login 1000 $'/opt/x\\x0ay': "
                  "set_module_status 1: saved (2 earlier changes were not journaled)"});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(summary_line(row.entry), row.line);
  }
}

TEST(JournalEntryTest, ShellWordsReadBackAsTheyWere) {
  struct Row {
    std::string word;
    std::string quoted;
  };
  const Row rows[] = {
      {"all", "all"},
      {"/etc/trelis-scene/x_1.json", "/etc/trelis-scene/x_1.json"},
      {"", "''"},
      {"a b", "'a b'"},
      {"$(reboot)", "'$(reboot)'"},
      {"it's", "'it'\\''s'"},
      {"Jürgen", "'Jürgen'"},
      {"a\tb", "$'a\\x09b'"},
      {"x\xff", "$'x\\xff'"},
      {"\xc2\x85'\\", "$'\\xc2\\x85\\'\\\\'"},  // a C1 control character
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.quoted);
    EXPECT_EQ(shell_word(row.word), row.quoted);
  }
}

TEST(JournalEntryTest, TimesAreRfc3339InUtcWithMilliseconds) {
  const JournalTime time =
      sys_days(year{2026} / 2 / 28) + hours(23) + minutes(59) + seconds(59) + milliseconds(7);
  EXPECT_EQ(utc_time_text(time), "2026-02-28T23:59:59.007Z");
  EXPECT_EQ(parse_utc_time("2026-02-28T23:59:59.007Z"), time);
  for (const char* wrong :
       {"2026-02-29T00:00:00.000Z", "2026-02-28T24:00:00.000Z", "2026-02-28T23:59:59.007",
        "2026-02-28 23:59:59.007Z", "2026-02-28T23:59:59.0070Z", "2026-02-28T23:59:5a.007Z"}) {
    EXPECT_FALSE(parse_utc_time(wrong)) << wrong;
  }
}

}  // namespace
}  // namespace trelis
