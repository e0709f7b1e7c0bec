/*
 * Tests how a journal entry is shown and judged: its one-line summary, the field lines of `history
 * show`, the names of the sync modes, and whether an entry changed nothing. `entry_of` builds
 * every entry with the same sequence, time and caller, so each expected line starts with the same
 * literal prefix. Most cases are table rows that are compared in a loop under SCOPED_TRACE, so a
 * failure names its row.
 */
#include "journal/entry.hpp"

#include <string>

#include <gtest/gtest.h>

namespace trelis {
namespace {

using namespace std::chrono;

// Sequence 42, a millisecond time, and root as both uid and euid with no login uid are fixed here,
// so every summary starts "42 2026-12-14T03:07:01.123Z uid 0 /usr/bin/tansel: ". Tests change
// single fields afterwards.
JournalEntry entry_of(JournalOperation what, Deployment done, JournalOutcome outcome = {}) {
  JournalEntry entry;
  entry.sequence = 42;
  entry.time =
      sys_days(year{2026} / 12 / 14) + hours(3) + minutes(7) + seconds(1) + milliseconds(123);
  // Because euid equals uid and there is no login uid, only "uid 0" and the executable are shown.
  entry.who = {0, 0, std::nullopt, std::nullopt, 4711, "/usr/bin/tansel"};
  entry.what = std::move(what);
  // The mode asked is always automatic; only the deployment done varies per row.
  entry.deployment = {kSyncAutomatic, done};
  entry.outcome = std::move(outcome);
  return entry;
}

// What history and the system log show of an entry: one line, whatever the texts hold.
TEST(JournalEntryTest, TheSummaryLine) {
  using enum JournalOperationKind;
  // The fourth member is the sequence that a rollback undoes: the Rollback row below shows 41 as
  // "rollback of 41".
  const JournalOperation add_bob{Export, "add_user_protect", {"bob"}, std::nullopt};
  struct Row {
    JournalEntry entry;
    std::string line;
  };
  // A failed call with a return code shows "<call> returned <code>" instead of the message.
  // Command arguments are quoted shell-style. A newline in a message is shown as \n. The kind
  // picks the prefix ("config set", "rollback of", "plug-in request").
  std::vector<Row> rows = {
      {entry_of(add_bob, Deployment::Incremental),
       "42 2026-12-14T03:07:01.123Z uid 0 /usr/bin/tansel: add_user_protect bob: deployed "
       "incrementally"},
      {entry_of(add_bob, Deployment::Incremental,
                {false, "compileSectionPolicy", -3, "failed to sync policy: ..."}),
       "42 2026-12-14T03:07:01.123Z uid 0 /usr/bin/tansel: add_user_protect bob: incremental "
       "deployment failed: compileSectionPolicy returned -3"},
      {entry_of({Command, "trelis2-halvo-tool", {"merge", "-b", "my base.json", "-o", "it's"}, {}},
                Deployment::None, {false, "", std::nullopt, "no space\nleft"}),
       "42 2026-12-14T03:07:01.123Z uid 0 /usr/bin/tansel: trelis2-halvo-tool merge -b "
       "'my base.json' -o 'it'\\''s': failed: no space\\nleft"},
      {entry_of({ConfigSet, "", {"box_enabled", "true"}, {}}, Deployment::None),
       "42 2026-12-14T03:07:01.123Z uid 0 /usr/bin/tansel: config set box_enabled true: saved, "
       "not deployed"},
      {entry_of({Rollback, "", {}, 41}, Deployment::Full),
       "42 2026-12-14T03:07:01.123Z uid 0 /usr/bin/tansel: rollback of 41: deployed in full"},
      {entry_of({Request, "set_attr", {"alice", "work", "1"}, {}}, Deployment::CompileOnly),
       "42 2026-12-14T03:07:01.123Z uid 0 /usr/bin/tansel: plug-in request set_attr alice work 1: "
       "compiled for the next start"},
  };
  // Another user's login, a set-user-id caller, no deployment asked, lost entries before.
  JournalEntry other = entry_of({Export, "set_module_status", {"1"}, {}}, Deployment::None);
  // The executable's newline is shown as $'...\x0a...' here, unlike the \n escape used in the
  // outcome message.
  other.who = {1000, 0, 1000, 3, 4711, "/opt/x\ny"};
  // With no deployment asked, a saved entry reads "saved" rather than "saved, not deployed".
  other.deployment.asked.reset();
  // A nonzero lost count appends "(2 earlier changes were not journaled)".
  other.lost_before = 2;
  rows.push_back({other,
                  "42 2026-12-14T03:07:01.123Z uid 1000 euid 0 login 1000 $'/opt/x\\x0ay': "
                  "set_module_status 1: saved (2 earlier changes were not journaled)"});
  // A name cut at its bound, a failure that would reorder the line, a call folded with its
  // repeats, arguments left out.
  JournalEntry cut =
      entry_of({Export, "remove_user_protect", {std::string(300, 'n')}, {}},
               Deployment::Incremental, {false, "", std::nullopt, "bad \u202e)txet"});
  // Three repeats whose last time is two seconds later give "(3 times, the last at ...03.123Z)".
  cut.repeats = 3;
  cut.last_time = cut.time + seconds(2);
  // The 300-character argument shows as 255 characters and "...", followed by the count of
  // arguments left out.
  cut.what.arguments_left_out = 4;
  rows.push_back({cut, "42 2026-12-14T03:07:01.123Z uid 0 /usr/bin/tansel: remove_user_protect " +
                           std::string(255, 'n') +
                           "... (4 more arguments left out): incremental deployment failed: bad "
                           "\\u{202e})txet (3 times, the last at 2026-12-14T03:07:03.123Z)"});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(summary_line(row.entry), row.line);
  }
}

// What `history show` prints of an entry: every public field of the field list, one a line.
TEST(JournalEntryTest, TheFieldLines) {
  // The 256-character argument is cut to 255 characters and "..." here too, just as in the
  // summary.
  JournalEntry entry = entry_of({JournalOperationKind::Export,
                                 "add_user_protect",
                                 {"bob", std::string(256, 'x')},
                                 std::nullopt},
                                Deployment::Incremental);
  entry.scene.before = sha256_of("before").value();
  // The stamp is filled in only to prove that it stays hidden from the field lines.
  entry.scene.stamp = FileStamp{1, 2, 3, 4, 5};
  entry.version = "1.2.3";
  const std::string lines = entry_field_lines(entry);
  // Each line is searched for as a substring, so only presence is checked, not order. Names are
  // padded so that values start at a fixed column.
  for (const std::string& line : std::vector<std::string>{
           "seq                      42\n", "time                     2026-12-14T03:07:01.123Z\n",
           "who.login_uid            -\n", "what.kind                export\n",
           "what.arguments           bob " + std::string(255, 'x') + "...\n",
           "scene.before             " + entry.scene.before->hex() + "\n",
           "scene.after              -\n", "deployment.asked         auto\n",
           "deployment.done          incremental\n", "version                  1.2.3\n",
           "repeats                  1\n"}) {
    EXPECT_NE(lines.find(line), std::string::npos) << line << lines;
  }
  EXPECT_EQ(lines.find("stamp"), std::string::npos) << "the writer's own fields are not shown";
}

// Each sync mode as people read it: the two named modes, and every other value automatic.
TEST(JournalEntryTest, NamesTheSyncModes) {
  EXPECT_EQ(sync_mode_name(kSyncSaveOnly), "save only");
  EXPECT_EQ(sync_mode_name(kSyncFull), "full");
  // Values on both sides of and far from the named modes, the largest uint32 included, all read
  // "auto".
  for (std::uint32_t sync : {0U, 3U, 4294967295U}) EXPECT_EQ(sync_mode_name(sync), "auto") << sync;
}

// What counts as a change: retention counts these, and a call that changes nothing is folded
// into the same call before it.
TEST(JournalEntryTest, WhatChangedNothing) {
  const Sha256Digest a = sha256_of("a").value(), b = sha256_of("b").value();
  JournalEntry deployed_a = entry_of({}, Deployment::Incremental);
  // The entry in force left scene "a" unchanged and was deployed incrementally.
  deployed_a.scene = {a, a, std::nullopt};
  struct Row {
    const char* name = "";
    const JournalEntry* in_force = nullptr;
    JournalScene scene;
    Deployment done = Deployment::None;
    bool succeeded = true;
    bool nothing = false;
  };
  // Nothing changed only when the scene hash is unchanged, the call succeeded, and the deployment
  // was either none or repeats the entry in force's deployment. With no entry in force, a
  // deployment counts as a change. An entry without a scene always counts as a change.
  const Row rows[] = {
      {"the same scene, saved only", nullptr, {a, a, {}}, Deployment::None, true, true},
      {"the same scene deployed again",
       &deployed_a,
       {a, a, {}},
       Deployment::Incremental,
       true,
       true},
      {"a scene not known to be in force, deployed",
       nullptr,
       {a, a, {}},
       Deployment::Incremental,
       true,
       false},
      {"deployed in another way", &deployed_a, {a, a, {}}, Deployment::Full, true, false},
      {"a changed scene", nullptr, {a, b, {}}, Deployment::None, true, false},
      {"a failure", nullptr, {a, a, {}}, Deployment::None, false, false},
      {"no scene (the configuration)", nullptr, {}, Deployment::None, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    JournalEntry entry = entry_of({}, row.done);
    entry.scene = row.scene;
    entry.outcome.succeeded = row.succeeded;
    EXPECT_EQ(changed_nothing(entry, row.in_force), row.nothing);
  }
}

}  // namespace
}  // namespace trelis
