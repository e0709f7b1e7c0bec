// The journal entry of one publication: who asked for what, the files before and after, and how
// the change was brought into force.
#pragma once

#include <cstdint>
#include <optional>

#include "error/error.hpp"
#include "journal/entry.hpp"
#include "journal/journal.hpp"
#include "sync/deployment.hpp"
#include "sync/file_staging.hpp"

namespace trelis {

// What a publication did, for its entry.
struct PublicationFacts {
  const JournalOperation* what = nullptr;
  const StagedFile* document = nullptr;  // null: the publication has no such file
  const StagedFile* text = nullptr;
  std::optional<std::uint32_t> sync;  // the sync mode asked for
  Deployment deployment = Deployment::None;
  bool placed = false;  // the files were put in place (the deployment was reached)
  const Status* result = nullptr;
  const FailedCall* failed = nullptr;
};

// The journal entry of a publication that changed a byte of its files or deployed (or tried to);
// none for one that did neither. Its actor is the calling process.
[[nodiscard]] std::optional<JournalEntry> publication_entry(const PublicationFacts& facts);

// The files of the publication for the journal's writer.
[[nodiscard]] PublishedFiles published_files(const StagedFile* document, const StagedFile* text);

}  // namespace trelis
