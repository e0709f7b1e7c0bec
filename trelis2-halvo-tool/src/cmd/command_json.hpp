// The one JSON object that check, merge, sync and config get print with --json: the same facts
// as their text, in one schema whose members are null where a command has nothing to say.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cmd/check_command.hpp"
#include "cmd/config.hpp"
#include "sync/sync.hpp"

namespace trelis::tool {

// What one command did, or why it failed.
struct CommandReport {
  std::string command;  // "check", "merge", "sync" or "config get"
  int exit_status = 0;
  std::optional<std::string> error = {};  // the error chain, as standard error shows it
  // merge and sync: whether it was a dry run, what became of each file, the deployment run or
  // that would run (sync only), and on a dry run the unified diff (empty: none).
  std::optional<bool> dry_run = {};
  std::optional<std::vector<FileOutcome>> files = {};
  std::optional<Deployment> deployment = {};
  std::optional<std::string> diff = {};
  std::vector<std::string> warnings = {};                          // merge: the warning lines
  std::optional<std::vector<CheckReport::Finding>> findings = {};  // check
  std::optional<Config> config = {};                               // config get: the file's flags
};

// The report as one line of JSON and a newline:
//   {"command": .., "exit_status": .., "error": .., "dry_run": .., "files": [{"path": ..,
//    "changed": ..}], "deployment": .., "diff": .., "warnings": [..], "findings": [{"file": ..,
//    "line": .., "column": .., "severity": "error"|"warning", "message": ..}], "config":
//    {"version": .., "initialized": .., "sync_trelis_utils": .., "box_enabled": ..}}
// Deployments are "full", "incremental", "next_start" (compile only) or "none"; every text is
// valid UTF-8 (other bytes replaced) with its control characters escaped as the text output
// escapes them. Never fails.
std::string command_json(const CommandReport& report);

}  // namespace trelis::tool
