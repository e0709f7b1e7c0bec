// What the journal keeps: the last changes, the calls that changed nothing only as far as they
// do not crowd out a change, the log within its bytes, and the versions of the scene document
// up to a budget of bytes, the oldest dropped first, but never the version in force nor the one
// last deployed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "journal/entry.hpp"
#include "journal/kept_versions.hpp"

namespace trelis {

struct JournalLimits {
  std::size_t changes = 200;   // entries that changed something, kept by a compaction
  std::size_t unchanged = 50;  // entries that changed nothing (changed_nothing), kept likewise
  // The log is compacted when an append leaves it larger than this.
  std::uint64_t log_bytes = std::uint64_t{1} << 20;
  // The most bytes of records that a compaction keeps of the changes (what is in force aside).
  std::uint64_t kept_bytes = std::uint64_t{512} << 10;
  std::uint64_t version_bytes = std::uint64_t{256} << 20;  // the versions kept, in bytes
};

// The entries (oldest first; `bytes`: the size of each one's record) that a compaction keeps, as
// indices in ascending order: the newest
// `limits.changes` entries that changed something, as far as their records fit in
// `limits.kept_bytes` (the newest always); the newest `limits.unchanged` entries that changed
// nothing; and, however old, the newest that deployed successfully and the newest that tried
// to, which tell what is in force. Calls that change nothing never push out a change.
std::vector<std::size_t> entries_to_keep(const std::vector<JournalEntry>& oldest_first,
                                         const std::vector<std::uint64_t>& bytes,
                                         const JournalLimits& limits);

// The versions of `kept` to drop, given the entries the journal keeps (any order): first those
// that no entry names (its scene document before or after), then, while what remains holds more
// than `limits.version_bytes`, the one whose newest mention is oldest. Never the version in force
// (the newest entry's scene document after the change) nor the one last deployed (that of the
// newest entry that deployed successfully).
std::vector<Sha256Digest> versions_to_drop(const std::vector<JournalEntry>& entries,
                                           const std::vector<KeptVersion>& kept,
                                           const JournalLimits& limits);

}  // namespace trelis
