/*
 * Opens the scene journal, finds one of its entries, and reads or shows what that entry kept. A
 * caller first gets a reader from existing_journal, or from open_journal when a missing journal is
 * not an error. It passes that reader to find_entry, and then hands the entry to version_after or
 * show_entry. Each failure comes back as the Result's error, with the reader's own error passed on
 * and a context added only when opening fails.
 */
#include "cmd/journal_entries.hpp"

namespace trelis::tool {

Result<std::optional<JournalReader>> open_journal(const std::string& directory) {
  auto reader = JournalReader::open(directory);
  if (!reader) {
    return std::unexpected(
        std::move(reader.error()).context("may not read the journal " + directory));
  }
  return reader;
}

Result<JournalReader> existing_journal(const std::string& directory) {
  auto reader = open_journal(directory);
  if (!reader) return std::unexpected(std::move(reader.error()));
  if (!*reader) return std::unexpected(Error::text("there is no journal yet"));
  return std::move(**reader);
}

// Scans newest_first in order, so if two entries shared a sequence, the first one listed is
// returned. The list is a local copy from entries(), which is why each match can be moved out.
Result<JournalEntry> find_entry(const JournalReader& reader, std::uint64_t sequence) {
  auto entries = reader.entries();
  if (!entries) return std::unexpected(std::move(entries.error()));
  for (JournalEntry& entry : entries->newest_first) {
    if (entry.sequence == sequence) return std::move(entry);
  }
  return std::unexpected(Error::text("the journal holds no entry " + std::to_string(sequence)));
}

Result<std::string> version_after(const JournalReader& reader, const JournalEntry& entry) {
  if (!entry.scene.after) {
    return std::unexpected(Error::text("entry " + std::to_string(entry.sequence) +
                                       " holds no version of the scene document"));
  }
  return reader.scene_document(*entry.scene.after);
}

ShownEntry show_entry(const JournalEntry& entry) {
  return ShownEntry{summary_line(entry), entry_field_lines(entry), entry_json(entry)};
}

}  // namespace trelis::tool
