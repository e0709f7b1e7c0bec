// The program's view of the scene journal: opening it, finding an entry and the version of the
// scene document it kept, and how an entry is shown. The one place of the program that knows an
// entry's fields (show_entry).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cmd/report.hpp"
#include "error/error.hpp"
#include "journal/journal.hpp"

namespace trelis::tool {

// The journal at `directory` open for reading; none when there is no journal yet. Fails with
// "may not read the journal <directory>" in front of the reader's error (a user who is not root).
[[nodiscard]] Result<std::optional<JournalReader>> open_journal(const std::string& directory);

// The journal at `directory`, which must exist: fails as open_journal, or with "there is no
// journal yet".
[[nodiscard]] Result<JournalReader> existing_journal(const std::string& directory);

// Entry `sequence` of the journal; fails with the reader's error, or "the journal holds no entry
// <sequence>".
[[nodiscard]] Result<JournalEntry> find_entry(const JournalReader& reader, std::uint64_t sequence);

// The scene document as `entry` left it, checked against its hash: fails with "entry <sequence>
// holds no version of the scene document" when it kept none, or the reader's error (not kept, or
// changed on disk).
[[nodiscard]] Result<std::string> version_after(const JournalReader& reader,
                                                const JournalEntry& entry);

// `entry` as the program shows it: its line in `history` (summary_line); its lines in `history
// show`, one field each (the sync mode asked for named "auto", "save only" or "full"); its JSON
// object (the record as the journal keeps it). Fails when the record cannot be made.
[[nodiscard]] Result<ShownEntry> show_entry(const JournalEntry& entry);

}  // namespace trelis::tool
