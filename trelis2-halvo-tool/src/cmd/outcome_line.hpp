// The lines that the program's editing commands print on standard output to say what they did
// (with --verbose) or, on a dry run, what they would do.
#pragma once

#include <string>
#include <vector>

#include "cmd/config_command.hpp"
#include "cmd/tool_command.hpp"
#include "sync/sync.hpp"

namespace trelis::tool {

// One line per file: "changed PATH", "unchanged PATH", or on a dry run "would change PATH".
// Never fails.
std::string file_line(const FileOutcome& file, bool dry_run);

// For example "sync: deployed the policy in full", or on a dry run "sync: would deploy the
// policy in full". Never fails.
std::string sync_outcome_line(const SyncOutcome& outcome, bool dry_run);

// What a merge of `args` that succeeded did: "merge: merged 2 documents over <base_on> into
// <output>" (the paths' control characters escaped), or "merge: nothing to merge: no document to
// add". Never fails.
std::string merge_outcome_line(const MergeArgs& args);

// For each option given to `config set`, "<key>: <old> -> <new>" (true, false or null), in
// the file's order. Never fails.
std::vector<std::string> config_value_lines(const ConfigSetArgs& args,
                                            const ConfigOutcome& outcome);

}  // namespace trelis::tool
