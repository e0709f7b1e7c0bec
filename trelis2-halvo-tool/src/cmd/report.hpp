// What a command did, or why it failed: one value for every command, rendered as text
// (report_text.cpp) or as one JSON object (report_json.cpp, in the schema of the manual page's
// JSON OUTPUT).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/config.hpp"
#include "cmd/failure_report.hpp"
#include "cmd/status_report.hpp"
#include "document/document.hpp"
#include "error/error.hpp"
#include "sync/sync.hpp"

namespace trelis::tool {

// One finding of `check`: the file, its line and column (none when it has no place), whether it
// is an error rather than a warning, and what it says. Texts as shown: control characters
// escaped.
struct Finding {
  std::string file;
  std::optional<TextPlace> place = {};
  bool error = true;
  std::string message = {};
};

// What `config set` did, or on a dry run would do, to one flag it was given.
struct ConfigChange {
  std::string key;  // "initialized", "sync_trelis_utils" or "box_enabled"
  std::optional<bool> before;
  std::optional<bool> after;
};

// A line that the text adds to say what was done, "sync: deployed the policy in full".
struct Note {
  std::string text;
  bool verbose_only = false;       // shown only with -v
  bool on_standard_error = false;  // shown on standard error rather than standard output
};

// A journal entry as the program shows it (journal_entries.hpp makes it): its line in `history`,
// its lines in `history show` (each ending with a line break) and its public JSON object.
struct ShownEntry {
  std::string summary;
  std::string lines;
  std::string json;
};

struct Report {
  int exit_status = 0;
  // The failure, which the program's frame reports (dispatch.hpp); none when the command did
  // what it was asked.
  std::optional<Error> error = {};
  FailureNotes failure_notes = {};
  // What an editing command did: whether it was a dry run, what became of each file, the
  // deployment run (or that would run), and on a dry run the unified diff.
  std::optional<bool> dry_run = {};
  std::optional<std::vector<FileOutcome>> files = {};
  std::optional<Deployment> deployment = {};
  std::optional<std::string> diff = {};
  // merge: the warnings about its documents, each a whole line.
  std::vector<std::string> warnings = {};
  // check: what it found.
  std::optional<std::vector<Finding>> findings = {};
  // config get: the file's flags, and the value of the flag asked for; config set: the flags
  // after, and what became of each flag given.
  std::optional<Config> config = {};
  std::optional<bool> value = {};
  std::optional<std::vector<ConfigChange>> changes = {};
  std::vector<Note> notes = {};
  // status: the state of the box scene.
  std::optional<StatusReport> status = {};
  // history: the entries shown; history show: the one entry.
  std::optional<std::vector<ShownEntry>> entries = {};
  std::optional<ShownEntry> entry = {};
};

// The exit status of a dry run that would change a file.
inline constexpr int kWouldChange = 3;

// What an editing command that succeeded exits with: kWouldChange for a dry run that would
// change one of `files`, else 0.
inline int dry_run_status(bool dry_run, const std::vector<FileOutcome>& files) {
  for (const FileOutcome& file : files) {
    if (dry_run && file.changed) return kWouldChange;
  }
  return 0;
}

// What the report shows on standard output as text: the value asked for (no line break), on a
// dry run each flag's change, with -v or on a dry run one line per file, the notes (those only
// for -v with `verbose`), the status table, the entries' lines, the entry, and the diff (after a
// blank line when it follows an entry). Never fails.
std::string report_text(const Report& report, bool verbose);

// What the report shows on standard error before a failure's chain: the warnings and the reason
// why status could not read the scene; as text (not `json`) also the findings, each
// "FILE:LINE:COLUMN: message", and the notes of standard error. Never fails.
std::string report_messages(const Report& report, bool json);

// The report of `command` ("config get", "history show") as one JSON object on one line, with a
// line break. Never fails.
std::string report_json(std::string_view command, const Report& report);

}  // namespace trelis::tool
