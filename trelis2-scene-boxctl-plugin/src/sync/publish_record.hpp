// The journal entry of one publication: who asked for what, the scene document before and after,
// what the policy text was compiled from, and how the change was brought into force.
#pragma once

#include <cstdint>
#include <optional>

#include "error/error.hpp"
#include "journal/entry.hpp"
#include "sync/deployment.hpp"

namespace trelis {

// What a publication did, for its entry.
struct PublicationFacts {
  const JournalOperation* what = nullptr;
  JournalScene scene;     // the scene document's hashes before and after, as far as known
  bool changed = false;   // a byte of its files changed
  bool compiled = false;  // it compiled the policy text from the scene document after the change
  std::optional<std::uint32_t> sync;  // the sync mode asked for
  Deployment deployment = Deployment::None;
  bool placed = false;  // the files were put in place (the deployment was reached)
  const Status* result = nullptr;
  const FailedCall* failed = nullptr;
};

// The journal entry of a publication that changed a byte of its files or deployed (or tried to);
// none for one that did neither. Its actor is the calling process.
[[nodiscard]] std::optional<JournalEntry> publication_entry(const PublicationFacts& facts);

}  // namespace trelis
