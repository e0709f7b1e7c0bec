#include "sync/publish_record.hpp"

namespace trelis {
namespace {

JournalFile journal_file(const StagedFile* staged) {
  if (staged == nullptr) return {};
  return {staged->before, staged->after, std::nullopt};
}

// Whether the file's bytes changed: by its hashes when both are known, else as staging saw it.
bool changed(const StagedFile* staged) {
  if (staged == nullptr) return false;
  if (staged->before && staged->after) return *staged->before != *staged->after;
  return staged->outcome.changed;
}

DeploymentDone done_of(Deployment deployment) {
  switch (deployment) {
    case Deployment::Incremental:
      return DeploymentDone::Incremental;
    case Deployment::Full:
      return DeploymentDone::Full;
    case Deployment::CompileOnly:
      return DeploymentDone::CompileOnly;
    case Deployment::None:
      break;
  }
  return DeploymentDone::None;
}

}  // namespace

std::optional<JournalEntry> publication_entry(const PublicationFacts& facts) {
  JournalEntry entry;
  entry.deployment.asked = facts.sync;
  entry.deployment.done = facts.placed ? done_of(facts.deployment) : DeploymentDone::None;
  const bool failed = facts.result != nullptr && !*facts.result;
  if (!changed(facts.document) && !changed(facts.text) &&
      entry.deployment.done == DeploymentDone::None && !failed) {
    return std::nullopt;
  }
  entry.who = current_actor();
  if (facts.what != nullptr) entry.what = *facts.what;
  entry.scene = journal_file(facts.document);
  entry.policy = journal_file(facts.text);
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

PublishedFiles published_files(const StagedFile* document, const StagedFile* text) {
  PublishedFiles files;
  if (document != nullptr) files.scene_document = placed_file(*document);
  if (text != nullptr) files.policy_text = placed_file(*text);
  return files;
}

}  // namespace trelis
