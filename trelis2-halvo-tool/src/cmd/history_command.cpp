// The `history` command: the scene journal's entries, newest first.
#include "cmd/command.hpp"
#include "cmd/journal_entries.hpp"

namespace trelis::tool {
namespace {

struct HistoryArgs {
  std::optional<std::uint64_t> count;  // at most this many entries; all when none
};

// One line each (the entry's summary line), or with --json the entries' public JSON; nothing
// when there is no journal yet. Fails when the journal may not be read (a user who is not root)
// or cannot be, with the reader's error.
class History final : public CommandWith<HistoryArgs> {
 public:
  explicit History(Options& options) {
    options.json("输出一个json对象而不是每条一行");
    options.number("-n,--count", args_.count, "最多显示多少条更改", false, "<COUNT>");
  }

  Report run(const CommandContext&) override {
    Report report;
    if (auto listed = list(report); !listed) report.error = std::move(listed.error());
    return report;
  }

 private:
  Status list(Report& report) const {
    auto reader = open_journal(kJournalDirectory);
    if (!reader) return std::unexpected(std::move(reader.error()));
    std::vector<JournalEntry> entries;
    if (*reader) {
      auto read = (*reader)->entries();
      if (!read) return std::unexpected(std::move(read.error()));
      entries = std::move(read->newest_first);
    }
    if (args_.count && entries.size() > *args_.count) entries.resize(*args_.count);
    std::vector<ShownEntry> shown_entries;
    for (const JournalEntry& entry : entries) shown_entries.push_back(show_entry(entry));
    report.entries = std::move(shown_entries);
    return {};
  }
};

}  // namespace

std::unique_ptr<Command> history_command(Options& options) {
  return std::make_unique<History>(options);
}

}  // namespace trelis::tool
