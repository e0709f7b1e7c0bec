// One entry of the scene journal: who changed the scene (or the program's configuration), what
// was asked, the scene document and the policy text before and after, and how the change was
// brought into force; and the one line that shows it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "journal/sha256.hpp"

namespace trelis {

using JournalTime = std::chrono::sys_time<std::chrono::milliseconds>;

// Who made the change: the process that published it.
struct JournalActor {
  std::uint32_t uid = 0;
  std::uint32_t euid = 0;
  std::optional<std::uint32_t> login_uid;  // none: not set (not started from a login)
  std::optional<std::uint32_t> session;    // the login session; none: not set
  std::int64_t pid = 0;
  std::string executable;  // the path of the process's executable

  bool operator==(const JournalActor&) const = default;
};

// The calling process: its user ids, /proc/self/loginuid and /proc/self/sessionid (none when
// unset or unreadable), its pid and /proc/self/exe (empty when unreadable).
JournalActor current_actor();

enum class JournalOperationKind {
  Export,     // a function of the library: `name` and its arguments (user, box, value, status)
  Request,    // a request of the plug-in: its method as `name` and its parameters
  Command,    // the program: its command line, `name` being the program as it was called
  ConfigSet,  // the program's configuration: the flags set, each name followed by its value
  Rollback,   // the scene document of entry `rollback_of` published again
};

// What was asked of the system.
struct JournalOperation {
  JournalOperationKind kind = JournalOperationKind::Export;
  std::string name;
  std::vector<std::string> arguments;
  std::optional<std::uint64_t> rollback_of;  // set for Rollback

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

// One of the scene's files across the change; none where it does not apply (no such file, or a
// change that does not touch it).
struct JournalFile {
  std::optional<Sha256Digest> before;
  std::optional<Sha256Digest> after;
  std::optional<FileStamp> stamp;  // the file after the change, as the writer found it

  bool operator==(const JournalFile&) const = default;
};

// The deployment that ran (or, after a failure, was to run).
enum class DeploymentDone { None, Incremental, Full, CompileOnly };

struct JournalDeployment {
  std::optional<std::uint32_t> asked;  // the sync mode asked for; none: none was asked
  DeploymentDone done = DeploymentDone::None;

  bool operator==(const JournalDeployment&) const = default;
};

// How the change ended.
struct JournalOutcome {
  bool succeeded = true;
  // On failure: the interpreter or plug-in manager call that failed ("compileSectionPolicy",
  // "trelis2_scene_plugin_merge_policy", "dlopen"; empty for any other failure) and what it
  // returned, and the error chain as it was logged.
  std::string failed_call;
  std::optional<std::int64_t> code;
  std::string error;

  bool operator==(const JournalOutcome&) const = default;
};

struct JournalEntry {
  std::uint64_t sequence = 0;  // one more than the entry before; set by the writer
  JournalTime time{};          // when it was written (UTC); set by the writer
  JournalActor who;
  JournalOperation what;
  JournalFile scene;   // the scene document
  JournalFile policy;  // the policy text
  JournalDeployment deployment;
  JournalOutcome outcome;
  // How many entries could not be written since the one before; set by the writer.
  std::uint64_t lost_before = 0;

  bool operator==(const JournalEntry&) const = default;
};

// Whether the entry brought its scene into force: deployed incrementally or in full, and
// succeeded.
bool deployed(const JournalEntry& entry);

// Whether the entry ran a deployment, or failed trying (anything but DeploymentDone::None).
bool tried_to_deploy(const JournalEntry& entry);

// The entry on one line, as the history and the system log show it, for example
// "42 2026-12-14T03:07:01.123Z uid 0 login 1000 /usr/bin/tansel: add_user_protect bob: deployed
// incrementally". Every text from outside is shell-quoted or has its control characters escaped,
// so that the line stays one line.
std::string summary_line(const JournalEntry& entry);

// The summary line without its sequence number and time: who, what, and the outcome (as for an
// entry that could not be written, and so never got them).
std::string change_line(const JournalEntry& entry);

// What was asked, as a line shows it: "add_user_protect bob", "trelis2-halvo-tool sync all",
// "config set box_enabled true", "rollback of 41"; every word as shell_word writes it, so that a
// command line can be pasted back into a shell.
std::string operation_text(const JournalOperation& operation);

// "2026-12-14T03:07:01.123Z" (RFC 3339, UTC, milliseconds).
std::string utc_time_text(JournalTime time);
// The time of a text of exactly that form; none for anything else.
std::optional<JournalTime> parse_utc_time(std::string_view text);

// `word` as a POSIX shell reads it back: as it is when it holds only letters, digits and
// "_@%+=:,./-"; else in single quotes; or, when it holds a control character or bytes that are
// not UTF-8, as $'...' with those bytes (and every other byte above 127) written \xHH.
std::string shell_word(std::string_view word);

}  // namespace trelis
