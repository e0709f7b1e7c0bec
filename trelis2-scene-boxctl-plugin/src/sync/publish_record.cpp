/*
 * Turns a publication's facts into a journal entry, or into nothing when the publication neither
 * changed a byte, deployed, nor failed.
 */
#include "sync/publish_record.hpp"

namespace trelis {

std::optional<JournalEntry> publication_entry(const PublicationFacts& facts) {
  JournalEntry entry;
  if (facts.sync) entry.deployment.asked = static_cast<SyncMode>(*facts.sync);
  // A deployment only counts as done once the files were placed, because deploy never runs before
  // that.
  entry.deployment.done = facts.placed ? facts.deployment : Deployment::None;
  // A null result counts as success; for example, unchanged files with no sync and no failure give
  // no entry.
  const bool failed = facts.result != nullptr && !*facts.result;
  if (!facts.changed && entry.deployment.done == Deployment::None && !failed) return std::nullopt;
  entry.who = current_actor();
  if (facts.what != nullptr) entry.what = *facts.what;
  entry.scene = facts.scene;
  entry.compiled = facts.compiled;
  if (failed) {
    entry.outcome.succeeded = false;
    entry.outcome.error = facts.result->error().joined();
    if (facts.failed != nullptr) {
      entry.outcome.failed_call = facts.failed->call;
      entry.outcome.code = facts.failed->code;
    }
  }
  return entry;
}

}  // namespace trelis
