#include "cmd/history_command.hpp"

#include <ostream>
#include <vector>

#include "cmd/document_diff.hpp"
#include "cmd/history_json.hpp"
#include "document/scene_paths.hpp"
#include "journal/entry_record.hpp"

namespace trelis::tool {
namespace {

// The diff of the entry's scene document against the version before it; none when the entry
// did not change it. A version that is not kept or was altered is said in the diff's place.
std::optional<std::string> scene_diff(const JournalReader& reader, const JournalEntry& entry) {
  if (!entry.scene.after || entry.scene.before == entry.scene.after) return std::nullopt;
  std::string before;
  if (entry.scene.before) {
    auto read = reader.scene_document(*entry.scene.before);
    if (!read) return "the version before cannot be shown: " + read.error().joined() + "\n";
    before = std::move(*read);
  }
  auto after = reader.scene_document(*entry.scene.after);
  if (!after) return "the version after cannot be shown: " + after.error().joined() + "\n";
  return unified_diff(before, *after, paths::kSceneDocument);
}

}  // namespace

Result<std::optional<JournalReader>> open_journal(const std::string& directory) {
  auto reader = JournalReader::open(directory);
  if (!reader) {
    return std::unexpected(
        std::move(reader.error()).context("may not read the journal " + directory));
  }
  return reader;
}

Result<JournalEntry> journal_entry(const JournalReader& reader, std::uint64_t sequence) {
  auto entries = reader.entries();
  if (!entries) return std::unexpected(std::move(entries.error()));
  for (JournalEntry& entry : entries->newest_first) {
    if (entry.sequence == sequence) return std::move(entry);
  }
  return std::unexpected(Error::text("the journal holds no entry " + std::to_string(sequence)));
}

Status history_list(const HistoryArgs& args, std::ostream& out, const std::string& directory) {
  auto reader = open_journal(directory);
  if (!reader) return std::unexpected(std::move(reader.error()));
  std::vector<JournalEntry> entries;
  if (*reader) {
    auto read = (*reader)->entries();
    if (!read) return std::unexpected(std::move(read.error()));
    entries = std::move(read->newest_first);
  }
  if (args.count && entries.size() > *args.count) entries.resize(*args.count);
  if (!args.json) {
    for (const JournalEntry& entry : entries) out << summary_line(entry) << '\n';
    out << std::flush;
    return {};
  }
  std::vector<std::string> records;
  for (const JournalEntry& entry : entries) records.push_back(entry_json(entry));
  out << history_json(records) << '\n' << std::flush;
  return {};
}

Status history_show(const HistoryShowArgs& args, std::ostream& out, const std::string& directory) {
  auto reader = open_journal(directory);
  if (!reader) return std::unexpected(std::move(reader.error()));
  if (!*reader) return std::unexpected(Error::text("there is no journal yet"));
  auto entry = journal_entry(**reader, args.sequence);
  if (!entry) return std::unexpected(std::move(entry.error()));
  const std::optional<std::string> diff = scene_diff(**reader, *entry);
  if (args.json) {
    out << history_show_json(entry_json(*entry), diff) << '\n' << std::flush;
    return {};
  }
  out << entry_field_lines(*entry);
  if (diff && !diff->empty()) out << '\n' << *diff;
  out << std::flush;
  return {};
}

}  // namespace trelis::tool
