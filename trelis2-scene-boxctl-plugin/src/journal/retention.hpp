// What the journal keeps: the last entries, and the versions of the scene document up to a
// budget of bytes, the oldest dropped first, but never the version in force nor the one last
// deployed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "journal/entry.hpp"
#include "journal/kept_versions.hpp"

namespace trelis {

struct JournalLimits {
  std::size_t entries = 200;  // entries kept by a compaction
  // A compaction rewrites the log when it holds more records than this: one rewrite every
  // compact_above - entries appends.
  std::size_t compact_above = 256;
  std::uint64_t version_bytes = std::uint64_t{256} << 20;  // the versions kept, in bytes
};

// The entries (oldest first) that a compaction keeps, as indices in ascending order: the newest
// `limits.entries`, and, however old, the newest that deployed successfully and the newest that
// tried to deploy, which tell what is in force.
std::vector<std::size_t> entries_to_keep(const std::vector<JournalEntry>& oldest_first,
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
