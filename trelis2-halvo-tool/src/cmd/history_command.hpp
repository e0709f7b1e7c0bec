// The `history` command: the scene journal's entries, and one entry with the change it made to
// the scene document.
#pragma once

#include <iosfwd>
#include <string>

#include "cmd/tool_command.hpp"
#include "error/error.hpp"
#include "journal/journal.hpp"

namespace trelis::tool {

// `history`: the entries of the journal at `directory`, newest first, at most args.count (all
// when none): one summary line each (summary_line), or with --json one JSON array of the entries
// (entry_json). Nothing (and an empty array) when there is no journal yet. Fails when the journal
// may not be read (a user who is not root) or cannot be, with the reader's error.
[[nodiscard]] Status history_list(const HistoryArgs& args, std::ostream& out,
                                  const std::string& directory = kJournalDirectory);

// `history show SEQ`: the entry's fields (entry_field_lines), then the unified diff of its scene
// document against the version before it (when both are kept and differ); with --json one
// object, {"entry": <entry_json>, "diff": <the diff, or null>}. A kept version whose bytes changed
// on disk is reported in place of its diff, never shown. Fails when the journal cannot be read or
// holds no such entry.
[[nodiscard]] Status history_show(const HistoryShowArgs& args, std::ostream& out,
                                  const std::string& directory = kJournalDirectory);

// The journal's entry `sequence`, read from the journal at `directory`; fails as history_show.
[[nodiscard]] Result<JournalEntry> journal_entry(const JournalReader& reader,
                                                 std::uint64_t sequence);

// The journal at `directory` open for reading, or the error that says it may not be read.
[[nodiscard]] Result<std::optional<JournalReader>> open_journal(const std::string& directory);

}  // namespace trelis::tool
