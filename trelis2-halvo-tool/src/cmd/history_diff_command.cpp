// The `history diff` command: how the scene document differs between two of its versions.
#include <algorithm>

#include "cmd/command.hpp"
#include "cmd/document_diff.hpp"
#include "cmd/journal_entries.hpp"
#include "document/document.hpp"
#include "sync/sync.hpp"

namespace trelis::tool {
namespace {

struct HistoryDiffArgs {
  std::optional<std::uint64_t> from;  // A: none, the version in force
  std::optional<std::uint64_t> to;    // B: none, the saved document
};

// The scene document as entry `sequence` left it.
Result<std::string> version_of(const JournalReader& reader, std::uint64_t sequence) {
  auto entry = find_entry(reader, sequence);
  if (!entry) return std::unexpected(std::move(entry.error()));
  return version_after(reader, *entry);
}

// The version that the newest successful deployment brought into force: the newest version
// recorded at or before it (a sync records none of its own).
Result<std::string> version_in_force(const JournalReader& reader) {
  auto read = reader.entries();
  if (!read) return std::unexpected(std::move(read.error()));
  const std::vector<JournalEntry>& entries = read->newest_first;
  auto last_deployed = std::find_if(entries.begin(), entries.end(), deployed);
  if (last_deployed == entries.end()) {
    return std::unexpected(Error::text("the journal records no successful deployment"));
  }
  auto recorded = std::find_if(last_deployed, entries.end(), [](const JournalEntry& entry) {
    return entry.scene.after.has_value();
  });
  if (recorded == entries.end()) {
    return std::unexpected(Error::text("the journal holds no version of the scene in force"));
  }
  return version_after(reader, *recorded);
}

// The unified diff from the version of entry A (or the version in force) to that of entry B (or
// the saved scene document); nothing when they do not differ. Fails when the journal cannot be
// read, an entry is not there or kept no version, a version changed on disk, or the saved
// document cannot be read.
class HistoryDiff final : public CommandWith<HistoryDiffArgs> {
 public:
  explicit HistoryDiff(Options& options) {
    options.sequence("A", args_.from, false);
    options.sequence("B", args_.to, false);
    options.json();
  }

  Report run(const CommandContext&) override {
    Report report;
    if (auto diff = compare(); diff) {
      report.diff = std::move(*diff);
    } else {
      report.error = std::move(diff.error());
    }
    return report;
  }

 private:
  Result<std::string> compare() const {
    auto reader = existing_journal(kJournalDirectory);
    if (!reader) return std::unexpected(std::move(reader.error()));
    auto before = args_.from ? version_of(*reader, *args_.from) : version_in_force(*reader);
    if (!before) return std::unexpected(std::move(before.error()));
    auto after =
        args_.to ? version_of(*reader, *args_.to) : read_regular_file(paths::kSceneDocument);
    if (!after) return std::unexpected(std::move(after.error()));
    return unified_diff(*before, *after, paths::kSceneDocument);
  }
};

}  // namespace

std::unique_ptr<Command> history_diff_command(Options& options) {
  return std::make_unique<HistoryDiff>(options);
}

}  // namespace trelis::tool
