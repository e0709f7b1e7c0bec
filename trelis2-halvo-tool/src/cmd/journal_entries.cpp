#include "cmd/journal_entries.hpp"

#include "journal/entry_record.hpp"
#include "sync/sync.hpp"
#include "text/text.hpp"

namespace trelis::tool {
namespace {

std::string digest_text(const std::optional<Sha256Digest>& digest) {
  return digest ? digest->hex() : "-";
}

std::string number_text(const std::optional<std::uint32_t>& number) {
  return number ? std::to_string(*number) : "-";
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
std::string entry_lines(const JournalEntry& entry) {
  const JournalActor& who = entry.who;
  std::string lines = "entry:       " + std::to_string(entry.sequence) + "\n";
  lines += "time:        " + utc_time_text(entry.time) + "\n";
  lines += "who:         uid " + std::to_string(who.uid) + " euid " + std::to_string(who.euid) +
           " login " + number_text(who.login_uid) + " session " + number_text(who.session) +
           " pid " + std::to_string(who.pid) + " " + shell_word(who.executable) + "\n";
  lines += "what:        " + operation_text(entry.what) + "\n";
  lines += "scene:       " + digest_text(entry.scene.before) + " -> " +
           digest_text(entry.scene.after) + "\n";
  lines += "policy text: " + digest_text(entry.policy.before) + " -> " +
           digest_text(entry.policy.after) + "\n";
  const std::optional<std::uint32_t>& asked = entry.deployment.asked;
  lines += "deployment:  asked " + (asked ? std::string(sync_mode_name(*asked)) : "-") + ", done " +
           done_text(entry.deployment.done) + "\n";
  lines += std::string("outcome:     ") + (entry.outcome.succeeded ? "succeeded" : "failed");
  if (!entry.outcome.failed_call.empty()) {
    lines += ": " + escape_control_characters(entry.outcome.failed_call);
    if (entry.outcome.code) lines += " returned " + std::to_string(*entry.outcome.code);
  }
  lines += "\n";
  if (!entry.outcome.error.empty()) {
    lines += "error:       " + escape_control_characters(entry.outcome.error) + "\n";
  }
  if (entry.lost_before > 0) lines += "lost before: " + std::to_string(entry.lost_before) + "\n";
  return lines;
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

Result<JournalReader> existing_journal(const std::string& directory) {
  auto reader = open_journal(directory);
  if (!reader) return std::unexpected(std::move(reader.error()));
  if (!*reader) return std::unexpected(Error::text("there is no journal yet"));
  return std::move(**reader);
}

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

Result<ShownEntry> show_entry(const JournalEntry& entry) {
  auto record = entry_record(entry);
  if (!record) return std::unexpected(std::move(record.error()));
  if (record->ends_with('\n')) record->pop_back();
  return ShownEntry{summary_line(entry), entry_lines(entry), std::move(*record)};
}

}  // namespace trelis::tool
