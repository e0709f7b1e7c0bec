// The program's view of the scene journal: opening it, finding an entry and the version of the
// scene document it kept, and how an entry is shown. The one place of the program that shows an
// entry (show_entry), through the journal's own field list.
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

// `entry` as the program shows it, through the journal's field list: its line in `history`
// (summary_line); its lines in `history show`, one public field each (entry_field_lines: the
// sync mode asked for named "auto", "save only" or "full"); its public JSON object (entry_json:
// without the writer's own fields, the file's stamp and the record's check).
[[nodiscard]] ShownEntry show_entry(const JournalEntry& entry);

}  // namespace trelis::tool
