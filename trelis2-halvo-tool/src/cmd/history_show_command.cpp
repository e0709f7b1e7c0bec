// The `history show` command: one entry of the scene journal and the change it made to the scene
// document.
#include "cmd/command.hpp"
#include "cmd/document_diff.hpp"
#include "cmd/journal_entries.hpp"
#include "document/document.hpp"

namespace trelis::tool {
namespace {

struct HistoryShowArgs {
  std::optional<std::uint64_t> sequence;
};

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

// The whole entry, then the unified diff of its scene document against the version before it
// (when both are kept and differ). A kept version whose bytes changed on disk is reported in
// place of its diff, never shown. Fails when the journal cannot be read or holds no such entry.
class HistoryShow final : public CommandWith<HistoryShowArgs> {
 public:
  explicit HistoryShow(Options& options) {
    options.sequence("SEQ", args_.sequence, true);
    options.json("输出一个json对象");
  }

  Report run(const CommandContext&) override {
    Report report;
    auto shown = show(report);
    if (!shown) report.error = std::move(shown.error());
    return report;
  }

 private:
  Status show(Report& report) const {
    auto reader = existing_journal(kJournalDirectory);
    if (!reader) return std::unexpected(std::move(reader.error()));
    auto entry = find_entry(*reader, args_.sequence.value_or(0));
    if (!entry) return std::unexpected(std::move(entry.error()));
    report.entry = show_entry(*entry);
    report.diff = scene_diff(*reader, *entry);
    return {};
  }
};

}  // namespace

std::unique_ptr<Command> history_show_command(Options& options) {
  return std::make_unique<HistoryShow>(options);
}

}  // namespace trelis::tool
