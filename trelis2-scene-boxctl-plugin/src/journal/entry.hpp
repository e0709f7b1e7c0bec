// One entry of the scene journal: who changed the scene (or the program's configuration), what
// was asked, the scene document before and after, what the policy text was compiled from, and
// how the change was brought into force; and the one line that shows it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "journal/bounded_text.hpp"
#include "journal/sha256.hpp"
#include "text/utc_time.hpp"
#include "trelis_scene_boxctl.h"

namespace trelis {

// The version of the program that writes an entry (the project's; the library and the program
// are one build).
std::string_view program_version();

// Who made the change: the process that published it.
struct JournalActor {
  std::uint32_t uid = 0;
  std::uint32_t euid = 0;
  std::optional<std::uint32_t> login_uid;  // none: not set (not started from a login)
  std::optional<std::uint32_t> session;    // the login session; none: not set
  std::int64_t pid = 0;
  BoundedText executable;  // the path of the process's executable

  bool operator==(const JournalActor&) const = default;
};

// The calling process: its user ids, /proc/self/loginuid and /proc/self/sessionid (none when
// unset or unreadable), its pid and its executable (own_executable; empty when unreadable).
JournalActor current_actor();

enum class JournalOperationKind {
  Export,     // a function of the library: `name` and its arguments (user, box, value, status)
  Request,    // a request of the plug-in: its method as `name` and its parameters
  Command,    // the program: its command line, `name` being the program as it was called
  ConfigSet,  // the program's configuration: the flags set, each name followed by its value
  Rollback,   // the scene document of entry `rollback_of` published again
};

// Each kind's names: in a record, in front of the name in a line (empty: the name alone), and as
// the audit record's operation (empty: the name, or for a command the program's file name).
struct OperationKindNames {
  JournalOperationKind value;
  std::string_view key;
  std::string_view words;
  std::string_view audit;
};
inline constexpr std::array<OperationKindNames, 5> kOperationKinds = {{
    {JournalOperationKind::Export, "export", "", ""},
    {JournalOperationKind::Request, "request", "plug-in request", "plug-in-request"},
    {JournalOperationKind::Command, "command", "", ""},
    {JournalOperationKind::ConfigSet, "config_set", "config set", "config-set"},
    {JournalOperationKind::Rollback, "rollback", "rollback of", "rollback"},
}};

// What was asked of the system.
struct JournalOperation {
  JournalOperationKind kind = JournalOperationKind::Export;
  BoundedText name;
  std::vector<BoundedText> arguments;
  std::optional<std::uint64_t> rollback_of;  // set for Rollback
  // The arguments left out at the end, so that the entry's record stays within its bound.
  std::uint64_t arguments_left_out = 0;

  bool operator==(const JournalOperation&) const = default;
};

// A file as fstat shows it. A file whose stamp is the one an entry recorded is, in all likelihood,
// the file that entry hashed: writing it in place changes its modification and change times,
// replacing it its inode.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;  // since the epoch
  std::int64_t changed_ns = 0;

  static FileStamp of(const struct stat& st);
  bool operator==(const FileStamp&) const = default;
};

// The scene document across the change; none where it does not apply (no such file, or a change
// that does not touch it).
struct JournalScene {
  std::optional<Sha256Digest> before;
  std::optional<Sha256Digest> after;
  std::optional<FileStamp> stamp;  // the file after the change, as the writer found it

  bool operator==(const JournalScene&) const = default;
};

// How a publication brings the scene into force (sync/deployment.hpp carries it out).
enum class Deployment {
  None,         // save only
  Incremental,  // the change lists: dynamic variables, then changed sections and deployPolicy
  Full,         // deployPolicy
  CompileOnly,  // compileInitPolicy, for the next start
};

// Each deployment's names: in a record, in a line that says it was done, and in one that says
// it failed ("<failed> failed: ...").
struct DeploymentNames {
  Deployment value;
  std::string_view key;
  std::string_view done;
  std::string_view failed;
};
inline constexpr std::array<DeploymentNames, 4> kDeployments = {{
    {Deployment::None, "none", "saved", ""},
    {Deployment::Incremental, "incremental", "deployed incrementally", "incremental deployment"},
    {Deployment::Full, "full", "deployed in full", "full deployment"},
    {Deployment::CompileOnly, "compile_only", "compiled for the next start",
     "compile for the next start"},
}};

// The row of `value` in a table of names (kOperationKinds, kDeployments); the first when none.
template <class Row, std::size_t N, class Enum>
const Row& names_of(const std::array<Row, N>& table, Enum value) {
  for (const Row& row : table) {
    if (row.value == value) return row;
  }
  return table.front();
}

// The row whose record name is `key`; none when no row has it.
template <class Row, std::size_t N>
const Row* row_of_key(const std::array<Row, N>& table, std::string_view key) {
  for (const Row& row : table) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

// The modes of AddonInfo.sync, as the public header names them: how an edit brings the saved
// scene into force. Any value but kSyncSaveOnly and kSyncFull is automatic; a record keeps the
// number as it was asked.
enum SyncMode : std::uint32_t {
  kSyncAutomatic = TRELIS_SCENE_BOX_SYNC_AUTO,
  kSyncSaveOnly = TRELIS_SCENE_BOX_SYNC_SAVE_ONLY,
  kSyncFull = TRELIS_SCENE_BOX_SYNC_FULL,
};

// How people read the mode `sync`: "save only", "full", or "auto" for any other value.
[[nodiscard]] std::string_view sync_mode_name(std::uint32_t sync);

struct JournalDeployment {
  std::optional<SyncMode> asked;       // the sync mode asked for; none: none was asked
  Deployment done = Deployment::None;  // what ran, or after a failure, was to run

  bool operator==(const JournalDeployment&) const = default;
};

// How the change ended.
struct JournalOutcome {
  bool succeeded = true;
  // On failure: the interpreter or plug-in manager call that failed ("compileSectionPolicy",
  // "trelis2_scene_plugin_merge_policy", "dlopen"; empty for any other failure) and what it
  // returned, and the error chain as it was logged.
  BoundedText failed_call;
  std::optional<std::int64_t> code;
  BoundedText error;

  bool operator==(const JournalOutcome&) const = default;
};

struct JournalEntry {
  std::uint64_t sequence = 0;  // one more than the largest before; set by the writer
  UtcTime time{};              // when it was written (UTC); set by the writer
  JournalActor who;
  JournalOperation what;
  JournalScene scene;
  // The policy text was compiled from the scene document after the change (scene.after) by the
  // program of `version`: what the policy text is is told by what it is compiled from.
  bool compiled = false;
  BoundedText version;
  JournalDeployment deployment;
  JournalOutcome outcome;
  // How many entries could not be written since the one before; set by the writer.
  std::uint64_t lost_before = 0;
  // How many calls the entry stands for: the same call repeated without changing anything is
  // folded into one entry (set by the writer), and `last_time` is the time of the last of them.
  std::uint64_t repeats = 1;
  std::optional<UtcTime> last_time;

  bool operator==(const JournalEntry&) const = default;
};

// Whether the entry brought its scene into force: deployed incrementally or in full, and
// succeeded.
bool deployed(const JournalEntry& entry);

// Whether the entry ran a deployment, or failed trying (anything but Deployment::None).
bool tried_to_deploy(const JournalEntry& entry);

// Whether the entry changed nothing: it succeeded, the scene document was the same before and
// after, and it brought nothing new into force: it deployed nothing, or deployed as `in_force`
// did (the newest entry before it that deployed or compiled for the next start successfully;
// null when unknown) the same scene by the same program.
bool changed_nothing(const JournalEntry& entry, const JournalEntry* in_force);

// The entry on one line, as the history and the system log show it, for example
// "42 2026-12-14T03:07:01.123Z uid 0 login 1000 /usr/bin/tansel: add_user_protect bob: deployed
// incrementally". Every text from outside is shell-quoted or has its control and layout
// characters escaped, so that the line stays one line, in the order it has.
std::string summary_line(const JournalEntry& entry);

// The summary line without its sequence number and time: who, what, and the outcome (as for an
// entry that could not be written, and so never got them).
std::string change_line(const JournalEntry& entry);

// The entry's fields, one a line, as `history show` prints them: the key (nested keys dotted,
// "who.uid"), blanks, and the value; the writer's own fields left out. A missing value or an
// empty text shows as "-", a list of texts as shell words, a cut text as far as it was kept
// followed by "..." and the given text's length and SHA-256; control and layout characters are
// escaped.
std::string entry_field_lines(const JournalEntry& entry);

// What was asked, as a line shows it: "add_user_protect bob", "trelis2-halvo-tool sync all",
// "config set box_enabled true", "rollback of 41"; every word as shell_word writes it, so that a
// command line can be pasted back into a shell. A text that was cut shows as far as it was kept,
// with "..." after it.
std::string operation_text(const JournalOperation& operation);

}  // namespace trelis
