// The scene journal as the built library, plug-in and program write it: one entry for every
// change, with who asked for what, the scene document before and after, what the policy text was
// compiled from, and how it was deployed; its kept versions, which nothing written into the live
// file can change; its bounds; and status, history and rollback reading it.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <chrono>
#include <random>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "journal/entry_record.hpp"
#include "journal/journal.hpp"
#include "sandbox_fixture.hpp"
#include "scene_fixtures.hpp"
#include "sync/sync.hpp"

namespace trelis::testing {
namespace {

using Lines = std::vector<std::string>;

constexpr const char* kHost = kCallTool;
constexpr const char* kSaveOnly = "{'scene': <'sm'>, 'sync': <uint32 1>}";
constexpr const char* kAutomatic = "{'scene': <'sm'>, 'sync': <uint32 0>}";
constexpr const char* kToolConfig = "/etc/trelis-scene/config.json";
constexpr const char* kJournal = "/var/lib/trelis-scene/journal";

struct stat status_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

std::string sha(std::string_view bytes) {
  return sha256_of(bytes).value().hex();
}
std::string hex(const std::optional<Sha256Digest>& digest) {
  return digest ? digest->hex() : "none";
}

// The sandbox's defaults are a machine's: the journal on, /etc and /var/lib on one file system.
class SceneJournal : public SandboxTest {
 protected:
  Sandbox::Options sandbox_options() const override {
    Sandbox::Options options;
    options.framework_status = "1";
    return options;
  }
  void SetUp() override {
    SandboxTest::SetUp();
    sandbox->write_file(kPolicyText, "old policy text");
    sandbox->write_file(kBasePolicy, "base");
    sandbox->write_scene(box_scene(true, "disabled", box("alice", "work", true), R"("alice")"));
  }

  // The journal's entries, newest first (none when there is no journal).
  std::vector<JournalEntry> entries() {
    auto reader = JournalReader::open();
    EXPECT_TRUE(reader) << reader.error().joined();
    if (!reader || !*reader) return {};
    auto read = (*reader)->entries();
    EXPECT_TRUE(read) << read.error().joined();
    if (!read) return {};
    EXPECT_EQ(read->damaged, 0U);
    return read->newest_first;
  }
  // The audit records sent so far, one line each as the recorder writes them.
  Lines audit_records() { return sandbox->read_lines(kAuditRecords); }
  // The log records the journal wrote.
  Lines journal_records() {
    Lines records;
    for (const std::string& message : syslog->all_messages()) {
      if (message.starts_with("journal: ")) records.push_back(message);
    }
    return records;
  }
  RunResult tool(const Lines& args) {
    Lines argv{kHalvoTool};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
  }
  RunResult host(const std::string& operation, const std::string& params,
                 const std::string& addon) {
    return run({kHost, operation, params, addon});
  }
};

// One entry for the change, with the scene document before and after as they are on disk, and
// the policy text compiled from the one after by this program.
void expect_scene(const JournalEntry& entry, const std::string& before, const std::string& after) {
  EXPECT_EQ(hex(entry.scene.before), sha(before));
  EXPECT_EQ(hex(entry.scene.after), sha(after));
  EXPECT_TRUE(entry.compiled);
  EXPECT_EQ(entry.version.text, program_version());
}

TEST_F(SceneJournal, ALibraryEditIsOneEntryWithItsCallerAndFiles) {
  const std::string scene_before = sandbox->read_scene();
  ASSERT_EQ(call({"add_user_protect", "bob"}), 0);

  const auto journal = entries();
  ASSERT_EQ(journal.size(), 1U);
  const JournalEntry& entry = journal.front();
  EXPECT_EQ(entry.sequence, 1U);
  EXPECT_EQ(entry.who.uid, 0U);
  EXPECT_EQ(entry.who.executable, kCallTool);
  EXPECT_GT(entry.who.pid, 0);
  EXPECT_EQ(entry.what,
            (JournalOperation{JournalOperationKind::Export, "add_user_protect", {"bob"}, {}}));
  expect_scene(entry, scene_before, sandbox->read_scene());
  EXPECT_EQ(entry.deployment.asked, kSyncAutomatic);
  EXPECT_EQ(entry.deployment.done, Deployment::Incremental);
  EXPECT_TRUE(entry.outcome.succeeded);
  const Lines records = journal_records();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_TRUE(records[0].starts_with("journal: 1 ")) << records[0];
  EXPECT_TRUE(
      records[0].ends_with(" uid 0 /usr/bin/tansel: add_user_protect bob: deployed "
                           "incrementally"))
      << records[0];

  // The version after is kept, and reads back as the file in place.
  auto reader = JournalReader::open().value();
  EXPECT_EQ((*reader).scene_document(*entry.scene.after).value(), sandbox->read_scene());
}

TEST_F(SceneJournal, APlugInRequestIsRecordedAsTheRequest) {
  sandbox->install_file(TRELIS_PLUGIN_HOST, kHost, 0755);
  const std::string scene_before = sandbox->read_scene();
  RunResult result = host("add_user_protect", "{'param1': <'carol'>}", kAutomatic);
  ASSERT_EQ(result.exit_code, 0) << result.err;

  const auto journal = entries();
  ASSERT_EQ(journal.size(), 1U);
  EXPECT_EQ(journal[0].what, (JournalOperation{JournalOperationKind::Request,
                                               "trelis_scene_plugin_boxctl_add_user_protect",
                                               {"carol"},
                                               {}}));
  EXPECT_EQ(journal[0].who.executable, kHost);
  expect_scene(journal[0], scene_before, sandbox->read_scene());
}

TEST_F(SceneJournal, MergeAndSyncAreRecordedWithTheirCommandLines) {
  const std::string scene_before = sandbox->read_scene();
  sandbox->write_file("/etc/add.json", box_scene(true, "disabled", "", R"("dave")"));
  RunResult merged =
      tool({"merge", "-b", kSceneDocument, "-a", "/etc/add.json", "-o", kSceneDocument});
  ASSERT_EQ(merged.exit_code, 0) << merged.err;
  RunResult synced = tool({"sync", "all"});
  ASSERT_EQ(synced.exit_code, 0) << synced.err;

  const auto journal = entries();
  ASSERT_EQ(journal.size(), 2U);
  const JournalEntry& sync = journal[0];
  const JournalEntry& merge = journal[1];
  EXPECT_EQ(merge.what, (JournalOperation{JournalOperationKind::Command,
                                          kHalvoTool,
                                          {"merge", "-b", kSceneDocument, "-a", "/etc/add.json",
                                           "-o", kSceneDocument},
                                          {}}));
  EXPECT_EQ(hex(merge.scene.before), sha(scene_before));
  EXPECT_EQ(hex(merge.scene.after), sha(sandbox->read_scene()));
  EXPECT_FALSE(merge.compiled);
  EXPECT_EQ(merge.deployment.done, Deployment::None);

  // The sync writes no scene document: its entry names the one it compiled.
  EXPECT_EQ(sync.sequence, merge.sequence + 1);
  EXPECT_EQ(sync.what,
            (JournalOperation{JournalOperationKind::Command, kHalvoTool, {"sync", "all"}, {}}));
  expect_scene(sync, sandbox->read_scene(), sandbox->read_scene());
  EXPECT_EQ(sync.deployment.done, Deployment::Full);
  EXPECT_EQ(journal_records().size(), 2U);
}

TEST_F(SceneJournal, WhatChangesNothingLeavesNoEntryAndADryRunNoRecord) {
  struct Row {
    const char* name;
    Lines call;  // the call tool's arguments, or the program's when `program`
    bool program;
  };
  const Row rows[] = {
      {"a save-only edit that changes no byte",
       {"--sync", "1", "remove_user_protect", "zoe"},
       false},
      {"a dry-run sync", {"sync", "all", "-n"}, true},
      {"a dry-run merge",
       {"merge", "-b", kSceneDocument, "-a", "/etc/add.json", "-o", kSceneDocument, "-n"},
       true},
      {"a dry-run config set", {"config", "set", "--box-enabled", "true", "-n"}, true},
  };
  sandbox->write_file("/etc/add.json", box_scene(true, "disabled", "", R"("dave")"));
  sandbox->write_file(kToolConfig, R"({"initialized": true})");
  // The first save writes the document in the library's own layout: a change.
  ASSERT_EQ(call({"--sync", "1", "remove_user_protect", "zoe"}), 0);
  ASSERT_EQ(entries().size(), 1U);
  const Lines records = journal_records();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.program) {
      EXPECT_NE(tool(row.call).exit_code, 1);
    } else {
      EXPECT_EQ(call(row.call), 0);
    }
    EXPECT_EQ(entries().size(), 1U);
    EXPECT_EQ(journal_records(), records);
    EXPECT_EQ(audit_records().size(), 1U);
  }
}

TEST_F(SceneJournal, ConfigSetIsRecordedWithoutSceneHashes) {
  sandbox->write_file(kToolConfig, R"({"initialized": true})");
  RunResult set = tool({"config", "set", "--box-enabled", "true"});
  ASSERT_EQ(set.exit_code, 0) << set.err;
  RunResult again = tool({"config", "set", "--box-enabled", "true"});
  ASSERT_EQ(again.exit_code, 0) << again.err;

  const auto journal = entries();
  ASSERT_EQ(journal.size(), 1U) << "the second set changed nothing";
  EXPECT_EQ(journal[0].what,
            (JournalOperation{JournalOperationKind::ConfigSet, "", {"box_enabled", "true"}, {}}));
  EXPECT_EQ(journal[0].scene, JournalScene{});
  EXPECT_FALSE(journal[0].compiled);
  const Lines records = journal_records();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_TRUE(records[0].ends_with(": config set box_enabled true: saved")) << records[0];
}

TEST_F(SceneJournal, AFailedDeploymentIsRecordedWithItsCallAndCode) {
  sandbox->script_result(Standin::Interpreter, "deployPolicy", -7);
  RunResult synced = tool({"sync", "all"});
  EXPECT_EQ(synced.exit_code, 1);

  const auto journal = entries();
  ASSERT_EQ(journal.size(), 1U);
  EXPECT_FALSE(journal[0].outcome.succeeded);
  EXPECT_EQ(journal[0].outcome.failed_call, "deployPolicy");
  EXPECT_EQ(journal[0].outcome.code, -7);
  EXPECT_EQ(journal[0].deployment.done, Deployment::Full);
  const Lines records = journal_records();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_TRUE(records[0].ends_with(": full deployment failed: deployPolicy returned -7"))
      << records[0];

  RunResult status = tool({"status"});
  EXPECT_EQ(status.exit_code, 8) << status.out << status.err;
  EXPECT_NE(status.out.find("\nlast deployment  failed: deployPolicy returned -7\n"),
            std::string::npos)
      << status.out;
  RunResult json = tool({"status", "--json"});
  EXPECT_EQ(json.exit_code, 8);
  EXPECT_NE(json.out.find(R"("last_deployment":"failed","last_deployment_failed_call":)"
                          R"("deployPolicy returned -7")"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find(R"("state":"deployment_failed")"), std::string::npos) << json.out;

  sandbox->script_result(Standin::Interpreter, "deployPolicy", 0);
  EXPECT_EQ(tool({"sync", "all"}).exit_code, 0);
  EXPECT_EQ(tool({"status"}).exit_code, 0);
}

TEST_F(SceneJournal, StatusTellsAPolicyTextThatIsNotTheOneDeployed) {
  EXPECT_EQ(tool({"status"}).exit_code, 6) << "no journal yet: reported as before";
  ASSERT_EQ(call({"add_user_protect", "bob"}), 0);
  RunResult deployed = tool({"status"});
  EXPECT_EQ(deployed.exit_code, 0) << deployed.out;
  EXPECT_NE(deployed.out.find("\nlast change      2"), std::string::npos) << deployed.out;
  EXPECT_NE(deployed.out.find(" by uid 0 /usr/bin/tansel\nlast deployment  succeeded\n"),
            std::string::npos)
      << deployed.out;

  // Saved and compiled, not deployed: a sync is pending.
  ASSERT_EQ(call({"--sync", "1", "add_user_protect", "carol"}), 0);
  RunResult pending = tool({"status", "--json"});
  EXPECT_EQ(pending.exit_code, 9) << pending.out;
  EXPECT_NE(pending.out.find(R"("policy_text_deployed":false,"state":"policy_text_not_deployed")"),
            std::string::npos)
      << pending.out;
  EXPECT_EQ(tool({"sync", "all"}).exit_code, 0);
  EXPECT_EQ(tool({"status"}).exit_code, 0);

  // A policy text changed by hand is not the compiled scene: stale, whatever was deployed.
  sandbox->write_file(kPolicyText, sandbox->read_file(kPolicyText) + "# by hand\n");
  EXPECT_EQ(tool({"status"}).exit_code, 6);
}

TEST_F(SceneJournal, AJournalThatCannotBeWrittenChangesNothingAndIsCountedLater) {
  // A file where the journal's directory should be: the journal cannot be opened.
  sandbox->write_file("/var/lib/trelis-scene/journal", "not a directory");
  EXPECT_EQ(call({"add_user_protect", "bob"}), 0);
  EXPECT_EQ(saved_users(sandbox->read_scene()), (Lines{"alice", "bob"}));
  Lines records = journal_records();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_TRUE(records[0].starts_with("journal: could not record the change (uid 0 ")) << records[0];

  std::filesystem::remove("/var/lib/trelis-scene/journal");
  EXPECT_EQ(call({"add_user_protect", "carol"}), 0);
  const auto journal = entries();
  ASSERT_EQ(journal.size(), 1U);
  EXPECT_EQ(journal[0].lost_before, 1U);
}

// Every change the journal records is also an audit record of a MAC configuration change (type
// 2312), with the entry's sequence number, the operation, the scene document's hash and the result,
// the caller's texts encoded; a change whose entry is lost is sent without a sequence number.
TEST_F(SceneJournal, EveryRecordedChangeIsAnAuditRecord) {
  ASSERT_EQ(call({"add_user_protect", "bob"}), 0);
  const std::string scene_after_bob = sha(sandbox->read_scene());
  sandbox->script_result(Standin::Interpreter, "deployPolicy", -7);
  EXPECT_EQ(tool({"sync", "all"}).exit_code, 1);
  std::filesystem::remove_all("/var/lib/trelis-scene/journal");
  sandbox->write_file("/var/lib/trelis-scene/journal", "not a directory");
  EXPECT_EQ(call({"--sync", "1", "add_user_protect", "carol"}), 0);

  const Lines records = audit_records();
  ASSERT_EQ(records.size(), 3U);
  EXPECT_EQ(records[0],
            "type=2312 fd=open res=1 op=\"add_user_protect\" seq=1 "
            "what=6164645F757365725F70726F7465637420626F62 scene=\"" +
                scene_after_bob + "\"");
  EXPECT_TRUE(records[1].starts_with("type=2312 fd=open res=0 op=\"trelis2-halvo-tool\" seq=2 "))
      << records[1];
  EXPECT_TRUE(records[2].starts_with("type=2312 fd=open res=1 op=\"add_user_protect\" seq=? "))
      << records[2];
}

class JournalCommands : public SceneJournal {
 protected:
  // Two edits: entries 1 and 2, and the scene document after each.
  void SetUp() override {
    SceneJournal::SetUp();
    ASSERT_EQ(call({"add_user_protect", "bob"}), 0);
    after_first = sandbox->read_scene();
    ASSERT_EQ(call({"add_user_protect", "carol"}), 0);
    after_second = sandbox->read_scene();
  }
  std::string after_first;
  std::string after_second;
};

TEST_F(JournalCommands, HistoryListsTheEntriesNewestFirst) {
  RunResult all = tool({"history"});
  ASSERT_EQ(all.exit_code, 0) << all.err;
  const auto journal = entries();
  EXPECT_EQ(all.out, summary_line(journal[0]) + "\n" + summary_line(journal[1]) + "\n");
  EXPECT_TRUE(all.out.starts_with("2 ")) << all.out;

  RunResult newest = tool({"history", "-n", "1", "--json"});
  ASSERT_EQ(newest.exit_code, 0) << newest.err;
  EXPECT_TRUE(newest.out.starts_with(R"({"command":"history","exit_status":0,"error":null,)"))
      << newest.out;
  EXPECT_NE(newest.out.find(R"(,"entries":[)" + entry_json(journal[0]) + "]"), std::string::npos)
      << newest.out;
  EXPECT_EQ(newest.out.find("\"seq\":1,"), std::string::npos) << newest.out;
  EXPECT_EQ(newest.out.find("stamp"), std::string::npos) << "no field of the writer's own";
  EXPECT_EQ(newest.out.find("check"), std::string::npos);

  RunResult shown = tool({"history", "show", "2"});
  ASSERT_EQ(shown.exit_code, 0) << shown.err;
  EXPECT_NE(shown.out.find("\nwhat.name                add_user_protect\n"
                           "what.arguments           carol\n"),
            std::string::npos)
      << shown.out;
  EXPECT_NE(shown.out.find(
                "\n-              \"bob\"\n+              \"bob\",\n+              \"carol\"\n"),
            std::string::npos)
      << shown.out;

  RunResult stranger = run({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                            kHalvoTool, "history"});
  EXPECT_EQ(stranger.exit_code, 1);
  EXPECT_NE(stranger.err.find("may not read the journal /var/lib/trelis-scene/journal"),
            std::string::npos)
      << stranger.err;
}

TEST_F(JournalCommands, RollbackRestoresAnEarlierVersionAndIsRecorded) {
  const std::size_t calls = sandbox->journal(Standin::Interpreter).size();
  RunResult dry = tool({"rollback", "-n", "1"});
  EXPECT_EQ(dry.exit_code, 3) << dry.err;
  EXPECT_NE(dry.out.find("\n-              \"carol\"\n+              \"bob\"\n"), std::string::npos)
      << dry.out;
  EXPECT_EQ(sandbox->read_scene(), after_second);
  EXPECT_EQ(entries().size(), 2U) << "a dry run records nothing";
  EXPECT_EQ(sandbox->journal(Standin::Interpreter).size(), calls);

  RunResult rolled = tool({"rollback", "1"});
  ASSERT_EQ(rolled.exit_code, 0) << rolled.err;
  EXPECT_EQ(sandbox->read_scene(), after_first);
  EXPECT_EQ(sandbox->journal(Standin::Interpreter).back(), "deployPolicy");
  const auto journal = entries();
  ASSERT_EQ(journal.size(), 3U);
  EXPECT_EQ(journal[0].what.kind, JournalOperationKind::Rollback);
  EXPECT_EQ(journal[0].what.rollback_of, 1U);
  EXPECT_EQ(hex(journal[0].scene.before), sha(after_second));
  EXPECT_EQ(hex(journal[0].scene.after), sha(after_first));
  EXPECT_EQ(journal[0].deployment.done, Deployment::Full);

  RunResult again = tool({"rollback", "1"});
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.out,
            "the scene document is already the version of entry 1: nothing to roll back\n");
  EXPECT_EQ(entries().size(), 3U);
}

TEST_F(JournalCommands, AVersionAlteredOnDiskIsNeverRestored) {
  const auto journal = entries();
  const std::string version =
      "/var/lib/trelis-scene/journal/versions/" + journal[1].scene.after->hex();
  std::string altered = sandbox->read_file(version);
  altered.replace(altered.find("bob"), 3, "eve");
  sandbox->write_file(version, altered, 0600);

  RunResult rolled = tool({"rollback", "1"});
  EXPECT_EQ(rolled.exit_code, 1);
  EXPECT_NE(rolled.err.find("refusing to roll back to entry 1"), std::string::npos) << rolled.err;
  EXPECT_EQ(sandbox->read_scene(), after_second);
  EXPECT_EQ(entries().size(), 2U);

  RunResult shown = tool({"history", "show", "2"});
  EXPECT_EQ(shown.exit_code, 0) << shown.err;
  EXPECT_NE(shown.out.find("the version before cannot be shown"), std::string::npos) << shown.out;
  EXPECT_EQ(shown.out.find("eve"), std::string::npos) << shown.out;
}

// history show names the sync mode that each change asked for, as people read it.
TEST_F(JournalCommands, HistoryShowNamesTheSyncModeAsked) {
  ASSERT_EQ(call({"--sync", "1", "add_user_protect", "dave"}), 0);
  ASSERT_EQ(tool({"sync", "all"}).exit_code, 0);
  sandbox->write_file(kToolConfig, R"({"version": 1})");
  ASSERT_EQ(tool({"config", "set", "--box-enabled", "true"}).exit_code, 0);
  struct Row {
    const char* sequence;
    std::string line;
  };
  const Row rows[] = {
      {"2", "deployment.asked         auto\ndeployment.done          incremental\n"},
      {"3", "deployment.asked         save only\ndeployment.done          none\n"},
      {"4", "deployment.asked         full\ndeployment.done          full\n"},
      {"5", "deployment.asked         -\ndeployment.done          none\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.sequence);
    RunResult shown = tool({"history", "show", row.sequence});
    ASSERT_EQ(shown.exit_code, 0) << shown.err;
    EXPECT_NE(shown.out.find("\n" + row.line), std::string::npos) << shown.out;
  }
}

// rollback and config set wait for their locks as merge and sync do: with --wait 0 they give up at
// once, name the holder after their error and exit with 75, writing and recording nothing; with a
// longer wait they first say whom they wait for.
TEST_F(JournalCommands, RollbackAndConfigSetGiveUpWaitingAsEveryEditorDoes) {
  sandbox->write_file(kToolConfig, R"({"version": 1})");
  const std::string self = "process " + std::to_string(::getpid()) + " (\"" +
                           std::filesystem::read_symlink("/proc/self/exe").string() + "\")";
  struct Row {
    const char* name;
    LockName lock;
    Lines args;
    std::string waiting;  // what it says after a second, when it waits that long
  };
  const Row rows[] = {
      {"rollback", kSceneLock, {"rollback", "1", "--wait", "0"}, ""},
      {"rollback, waiting",
       kSceneLock,
       {"rollback", "--wait", "2", "-n", "1"},
       "trelis2-halvo-tool: waiting for " + self + ", another editor of " + kSceneLock.guards +
           "\n"},
      {"config set", kConfigLock, {"config", "set", "--box-enabled", "true", "--wait=0"}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Result<EditorLock> held = EditorLock::acquire(row.lock);
    ASSERT_TRUE(held) << held.error().joined();
    RunResult result = tool(row.args);
    EXPECT_EQ(result.exit_code, 75);
    EXPECT_EQ(result.err, row.waiting + "gave up waiting for another editor of " + row.lock.guards +
                              ": it held the lock too long\ntrelis2-halvo-tool: " + self +
                              " holds the lock of " + row.lock.guards + "\n");
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(sandbox->read_scene(), after_second);
  EXPECT_EQ(sandbox->read_file(kToolConfig), R"({"version": 1})");
  EXPECT_EQ(entries().size(), 2U);
}

// A rollback whose deployment fails reports it as sync does: the chain as the specified one, no
// element twice, the call and what it returned beside it on standard error.
TEST_F(JournalCommands, ARollbackNamesTheCallThatFailed) {
  sandbox->script_result(Standin::Interpreter, "deployPolicy", -1);
  syslog.emplace();
  RunResult rolled = tool({"rollback", "1"});
  EXPECT_EQ(rolled.exit_code, 1);
  EXPECT_EQ(rolled.err, "failed to sync policy\nrollback: deployPolicy returned -1\n");
  const Lines messages = syslog->messages();
  EXPECT_NE(
      std::find(messages.begin(), messages.end(), "failed to run command: failed to sync policy"),
      messages.end());
  const auto journal = entries();
  ASSERT_EQ(journal.size(), 3U);
  EXPECT_EQ(journal[0].outcome.failed_call, "deployPolicy");
}

// Nothing written into the live scene document in place, as `cat x > file` or an editor that
// does not replace files writes, changes a kept version: on the file system /etc and /var/lib
// share, history shows every version and a rollback restores the one asked for.
TEST_F(JournalCommands, AHandEditInPlaceLeavesEveryKeptVersionIntact) {
  {
    std::ofstream live(kSceneDocument, std::ios::binary | std::ios::trunc);
    live << "written by hand, in place";
  }
  for (const JournalEntry& entry : entries()) {
    SCOPED_TRACE(entry.sequence);
    const std::string version = std::string(kJournal) + "/versions/" + entry.scene.after->hex();
    EXPECT_NE(status_of(version).st_ino, status_of(kSceneDocument).st_ino);
    RunResult shown = tool({"history", "show", std::to_string(entry.sequence)});
    EXPECT_EQ(shown.exit_code, 0) << shown.err;
    EXPECT_EQ(shown.out.find("cannot be shown"), std::string::npos) << shown.out;
  }
  RunResult rolled = tool({"rollback", "1"});
  ASSERT_EQ(rolled.exit_code, 0) << rolled.err;
  EXPECT_EQ(sandbox->read_scene(), after_first);
  EXPECT_EQ(entries().front().scene.before, sha256_of("written by hand, in place").value());
}

// A kept version altered on disk is replaced by the next publication of its bytes: here an edit
// that brings the scene back to them.
TEST_F(JournalCommands, AnAlteredVersionIsReplacedWhenItsBytesArePublishedAgain) {
  const std::string version =
      std::string(kJournal) + "/versions/" + entries()[1].scene.after->hex();
  sandbox->write_file(version, "altered", 0600);
  ASSERT_EQ(call({"remove_user_protect", "carol"}), 0);
  ASSERT_EQ(sandbox->read_scene(), after_first);
  EXPECT_EQ(sandbox->read_file(version), after_first);
  EXPECT_EQ(tool({"rollback", "-n", "1"}).exit_code, 0) << "already the version of entry 1";
}

// The same call that changes nothing, repeated, is one entry with its count, in the history and
// the log.
TEST_F(JournalCommands, RepeatedCallsThatChangeNothingAreOneEntry) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(call({"remove_user_protect", "zoe"}), 0);
  const auto journal = entries();
  ASSERT_EQ(journal.size(), 3U);
  EXPECT_EQ(journal[0].repeats, 3U);
  EXPECT_EQ(journal[0].what.arguments, std::vector<BoundedText>{"zoe"});
  EXPECT_TRUE(journal_records().back().find(" (3 times, the last at ") != std::string::npos)
      << journal_records().back();
}

// What a command line gives is bounded in its entry: a word too long is cut with its length and
// hash, and the words that do not fit in the record are left out and counted.
TEST_F(SceneJournal, ALongCommandLineStaysWithinTheEntrysBound) {
  sandbox->write_file("/etc/add.json", box_scene(true, "disabled", "", R"("dave")"));
  std::string long_path = "/etc";
  while (long_path.size() < 1000) long_path += "/.";
  long_path += "/add.json";
  Lines args{"merge", "-b", kSceneDocument};
  for (int i = 0; i < 100; ++i) {
    args.emplace_back("-a");
    args.push_back(long_path);
  }
  args.insert(args.end(), {"-o", kSceneDocument});
  RunResult merged = tool(args);
  ASSERT_EQ(merged.exit_code, 0) << merged.err;
  const auto journal = entries();
  ASSERT_EQ(journal.size(), 1U);
  const JournalOperation& what = journal[0].what;
  EXPECT_EQ(what.arguments.size() + what.arguments_left_out, args.size());
  EXPECT_GT(what.arguments_left_out, 0U);
  const BoundedText& cut = what.arguments.at(4);
  EXPECT_EQ(cut.text, long_path.substr(0, 255));
  ASSERT_TRUE(cut.cut);
  EXPECT_EQ(cut.cut->bytes, long_path.size());
  EXPECT_EQ(cut.cut->sha256, sha256_of(long_path).value());
  for (const std::string& line : sandbox->read_lines(std::string(kJournal) + "/entries"))
    EXPECT_LE(line.size() + 1, kMaxRecordBytes);
}

// A FIFO or a link to /dev/zero in the place of the scene document or the policy text: every
// reader of them answers with an error at once, none waits or reads without end.
TEST_F(SceneJournal, EveryReaderAnswersAtOnceForWhatIsNotARegularFile) {
  ASSERT_EQ(call({"add_user_protect", "bob"}), 0);
  struct Place {
    const char* path;
    std::vector<Lines> readers;  // each run under a timeout; none may time out
  };
  const Lines library_edit{kCallTool, "add_user_protect", "carol"};
  const Lines library_query{kCallTool, "is_user_protected", "bob"};
  const Place places[] = {
      {kSceneDocument,
       {library_edit,
        library_query,
        {kHalvoTool, "status"},
        {kHalvoTool, "check"},
        {kHalvoTool, "sync", "all", "-n"},
        {kHalvoTool, "sync", "all"}}},
      {kPolicyText,
       {library_edit,
        {kHalvoTool, "status"},
        {kHalvoTool, "sync", "all", "-n"},
        {kHalvoTool, "sync", "all"}}},
  };
  const std::string scene = sandbox->read_scene();
  for (const Place& place : places) {
    for (const char* kind : {"fifo", "zero"}) {
      std::filesystem::remove(place.path);
      if (std::string_view(kind) == "fifo") {
        ASSERT_EQ(::mkfifo(place.path, 0600), 0);
      } else {
        std::filesystem::create_symlink("/dev/zero", place.path);
      }
      for (const Lines& reader : place.readers) {
        SCOPED_TRACE(std::string(place.path) + " " + kind + ": " + reader[0] + " " + reader[1]);
        Lines timed{"/usr/bin/timeout", "10"};
        timed.insert(timed.end(), reader.begin(), reader.end());
        RunResult result = run(timed);
        EXPECT_NE(result.exit_code, 124) << "it waited";
        EXPECT_NE(result.out + result.err, "0\n") << "it answered as for a regular file";
      }
    }
    std::filesystem::remove(place.path);
    sandbox->write_file(kSceneDocument, scene);
  }
}

// A journal below a directory that another user could change is refused: an edit's result stays
// as it was, its entry is counted lost, and history and rollback refuse to read it.
TEST_F(JournalCommands, AJournalBelowADirectoryOthersMayWriteIsRefused) {
  ASSERT_EQ(::chmod("/var/lib/trelis-scene", 0777), 0);
  EXPECT_EQ(call({"add_user_protect", "dave"}), 0);
  EXPECT_EQ(saved_users(sandbox->read_scene()), (Lines{"alice", "bob", "carol", "dave"}));
  const std::string refusal =
      "refusing the way to /var/lib/trelis-scene: the directory /var/lib/trelis-scene is "
      "writable by group or others (mode 0777)";
  EXPECT_NE(journal_records().back().find(refusal), std::string::npos) << journal_records().back();
  for (const Lines& command :
       {Lines{"history"}, Lines{"history", "show", "1"}, Lines{"rollback", "1"}}) {
    SCOPED_TRACE(command[0]);
    RunResult refused = tool(command);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find(refusal), std::string::npos) << refused.err;
  }
  ASSERT_EQ(::chmod("/var/lib/trelis-scene", 0755), 0);
  ASSERT_EQ(call({"add_user_protect", "eve"}), 0);
  EXPECT_EQ(entries().front().lost_before, 1U);
}

// A process that calls the library without changing the scene loads neither of the journal's
// libraries; one that changes it loads them as the journal needs them.
TEST_F(SceneJournal, OnlyAnEditLoadsTheJournalsLibraries) {
  auto loaded = [](const Lines& args) {
    Lines argv{"/usr/bin/env", "LD_DEBUG=files", kCallTool};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string err = run(argv).err;
    return Lines{err.find("libnettle.so.8") != std::string::npos ? "nettle" : "",
                 err.find("libaudit.so.1") != std::string::npos ? "audit" : ""};
  };
  EXPECT_EQ(loaded({"is_user_protected", "alice"}), (Lines{"", ""}));
  EXPECT_EQ(loaded({"get_module_status"}), (Lines{"", ""}));
  EXPECT_EQ(loaded({"add_user_protect", "bob"}), (Lines{"nettle", "audit"}));
  sandbox->switch_journal(false);
  EXPECT_EQ(loaded({"add_user_protect", "carol"}), (Lines{"", ""}));
}

// Starts the call tool with `args`, its output discarded, and kills it with SIGKILL after
// `delay_us` microseconds.
void run_and_kill(const Lines& args, long delay_us) {
  std::vector<std::string> argv{kCallTool};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> c_argv;
  for (std::string& arg : argv) c_argv.push_back(arg.data());
  c_argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(c_argv[0], c_argv.data());
    ::_exit(127);
  }
  ::usleep(static_cast<useconds_t>(delay_us));
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// Editors killed at random moments, many of them while they write the journal: it always reads
// back whole (no damaged record, consecutive numbers), and its newest entry is the change in
// place, or the change in place has no entry at all.
TEST_F(SceneJournal, KilledEditorsLeaveTheJournalWhole) {
  constexpr int kTrials = 40;
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(call({"add_user_protect", "timing"}), 0);
  const long window_us = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
  std::mt19937 rng(28);
  std::uniform_int_distribution<long> delay_us(0, window_us);
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    run_and_kill({"add_user_protect", "user" + std::to_string(trial)}, delay_us(rng));
    const auto journal = entries();
    ASSERT_FALSE(journal.empty());
    for (std::size_t i = 1; i < journal.size(); ++i)
      EXPECT_EQ(journal[i - 1].sequence, journal[i].sequence + 1);
    const std::string in_place = sha(sandbox->read_scene());
    const bool newest_in_place = hex(journal.front().scene.after) == in_place;
    const bool recorded = std::any_of(journal.begin(), journal.end(), [&](const JournalEntry& e) {
      return hex(e.scene.after) == in_place;
    });
    EXPECT_TRUE(newest_in_place || !recorded);
  }
  // The next edit is recorded whole, with the document before it as the file in place.
  const std::string before = sandbox->read_scene();
  ASSERT_EQ(call({"add_user_protect", "last"}), 0);
  const auto journal = entries();
  EXPECT_EQ(hex(journal.front().scene.before), sha(before));
  EXPECT_EQ(hex(journal.front().scene.after), sha(sandbox->read_scene()));
  auto reader = JournalReader::open().value();
  EXPECT_EQ((*reader).scene_document(*journal.front().scene.after).value(), sandbox->read_scene());
}

}  // namespace
}  // namespace trelis::testing
