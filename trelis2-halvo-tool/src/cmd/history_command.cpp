#include "cmd/history_command.hpp"

#include <ostream>
#include <vector>

#include "cmd/document_diff.hpp"
#include "cmd/history_json.hpp"
#include "document/scene_paths.hpp"
#include "journal/entry_record.hpp"
#include "text/quoting.hpp"

namespace trelis::tool {
namespace {

// The record of `entry` without its line break.
Result<std::string> record_line(const JournalEntry& entry) {
  auto record = entry_record(entry);
  if (!record) return std::unexpected(std::move(record.error()));
  if (record->ends_with('\n')) record->pop_back();
  return record;
}

std::string digest_text(const std::optional<Sha256Digest>& digest) {
  return digest ? digest->hex() : "-";
}

const char* done_text(DeploymentDone done) {
  switch (done) {
    case DeploymentDone::Incremental:
      return "incremental";
    case DeploymentDone::Full:
      return "full";
    case DeploymentDone::CompileOnly:
      return "compile only";
    case DeploymentDone::None:
      break;
  }
  return "none";
}

// The entry, one field a line.
void print_entry(const JournalEntry& entry, std::ostream& out) {
  const JournalActor& who = entry.who;
  out << "entry:       " << entry.sequence << '\n'
      << "time:        " << utc_time_text(entry.time) << '\n'
      << "who:         uid " << who.uid << " euid " << who.euid << " login "
      << (who.login_uid ? std::to_string(*who.login_uid) : "-") << " session "
      << (who.session ? std::to_string(*who.session) : "-") << " pid " << who.pid << ' '
      << shell_word(who.executable) << '\n'
      << "what:        " << operation_text(entry.what) << '\n'
      << "scene:       " << digest_text(entry.scene.before) << " -> "
      << digest_text(entry.scene.after) << '\n'
      << "policy text: " << digest_text(entry.policy.before) << " -> "
      << digest_text(entry.policy.after) << '\n'
      << "deployment:  asked "
      << (entry.deployment.asked ? std::to_string(*entry.deployment.asked) : "-") << ", done "
      << done_text(entry.deployment.done) << '\n'
      << "outcome:     " << (entry.outcome.succeeded ? "succeeded" : "failed");
  if (!entry.outcome.failed_call.empty()) {
    out << ": " << escape_control_characters(entry.outcome.failed_call);
    if (entry.outcome.code) out << " returned " << *entry.outcome.code;
  }
  out << '\n';
  if (!entry.outcome.error.empty())
    out << "error:       " << escape_control_characters(entry.outcome.error) << '\n';
  if (entry.lost_before > 0) out << "lost before: " << entry.lost_before << '\n';
}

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
  for (const JournalEntry& entry : entries) {
    auto record = record_line(entry);
    if (!record) return std::unexpected(std::move(record.error()));
    records.push_back(std::move(*record));
  }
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
    auto record = record_line(*entry);
    if (!record) return std::unexpected(std::move(record.error()));
    out << history_show_json(*record, diff) << '\n' << std::flush;
    return {};
  }
  print_entry(*entry, out);
  if (diff && !diff->empty()) out << '\n' << *diff;
  out << std::flush;
  return {};
}

}  // namespace trelis::tool
