/*
 * Chooses what a journal compaction keeps. entries_to_keep first marks each entry that changed
 * nothing against the last successful deployment attempt before it. It then walks from newest to
 * oldest, filling a quota of changes (bounded also in bytes) and a separate quota of the rest, and
 * adds the newest deployed and newest attempted entries however old. versions_to_drop drops the
 * versions that no entry names, then the least recently mentioned ones until the budget fits,
 * always sparing two.
 */
#include "journal/retention.hpp"

#include <algorithm>
#include <map>
#include <optional>

namespace trelis {
namespace {

// The newest entry for which `pick` holds, as an index into `entries`.
template <class Pick>
std::optional<std::size_t> newest(const std::vector<JournalEntry>& entries, Pick pick) {
  // Compares by sequence, not by position, so the entries need not be in order; on a tie the
  // earlier index stays, and no match gives nullopt.
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (pick(entries[i]) && (!found || entries[i].sequence > entries[*found].sequence)) found = i;
  }
  return found;
}

}  // namespace

std::vector<std::size_t> entries_to_keep(const std::vector<JournalEntry>& entries,
                                         const std::vector<std::uint64_t>& bytes,
                                         const JournalLimits& limits) {
  // Whether each entry changed nothing, against what was in force before it.
  std::vector<bool> nothing(entries.size());
  const JournalEntry* in_force = nullptr;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    nothing[i] = changed_nothing(entries[i], in_force);
    // Only a successful attempt moves in_force, so each entry is judged against what actually took
    // effect before it, not against a failed try.
    if (entries[i].outcome.succeeded && tried_to_deploy(entries[i])) in_force = &entries[i];
  }
  std::vector<std::size_t> kept;
  std::size_t changes = 0;
  std::size_t unchanged = 0;
  std::uint64_t kept_bytes = 0;
  for (std::size_t i = entries.size(); i > 0; --i) {
    const std::size_t at = i - 1;
    if (nothing[at]) {
      if (unchanged++ < limits.unchanged) kept.push_back(at);
      continue;
    }
    kept_bytes += bytes[at];
    // Bytes add up over every change seen, kept or not. With 10 changes of 1000 bytes and a limit
    // of 3000, entries 10, 9 and 8 are kept (3000) and entry 7 reaches 4000. The newest change is
    // kept whatever its size.
    if (changes < limits.changes && (changes == 0 || kept_bytes <= limits.kept_bytes)) {
      kept.push_back(at);
      ++changes;
    } else {
      changes = limits.changes;  // the changes older than one left out go too
    }
  }
  for (auto anchor : {newest(entries, deployed), newest(entries, tried_to_deploy)}) {
    if (anchor) kept.push_back(*anchor);
  }
  std::sort(kept.begin(), kept.end());
  // An anchor may already be among the kept, or both anchors may be the same entry, hence the
  // deduplication after sorting.
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  return kept;
}

std::vector<Sha256Digest> versions_to_drop(const std::vector<JournalEntry>& entries,
                                           const std::vector<KeptVersion>& kept,
                                           const JournalLimits& limits) {
  // The newest mention of each version named by an entry.
  std::map<Sha256Digest, std::uint64_t> mentioned;
  for (const JournalEntry& entry : entries) {
    for (const auto& digest : {entry.scene.before, entry.scene.after}) {
      if (!digest) continue;
      auto [at, added] = mentioned.emplace(*digest, entry.sequence);
      if (!added) at->second = std::max(at->second, entry.sequence);
    }
  }
  std::vector<Sha256Digest> spared;
  // The unary plus turns both lambdas into function pointers, so the list has one element type.
  // The spared versions are the newest entry's document after the change and the newest deployed
  // one.
  for (auto pick : {+[](const JournalEntry& e) { return e.scene.after.has_value(); },
                    +[](const JournalEntry& e) { return deployed(e) && e.scene.after; }}) {
    if (auto found = newest(entries, pick)) spared.push_back(*entries[*found].scene.after);
  }

  std::vector<Sha256Digest> dropped;
  std::vector<std::pair<std::uint64_t, KeptVersion>> candidates;  // newest mention, version
  std::uint64_t total = 0;
  for (const KeptVersion& version : kept) {
    auto at = mentioned.find(version.digest);
    if (at == mentioned.end()) {
      dropped.push_back(version.digest);
      continue;
    }
    // Spared versions count toward the total but are never candidates, so the loop below may drop
    // every candidate and still exceed the budget.
    total += version.size;
    if (std::find(spared.begin(), spared.end(), version.digest) == spared.end())
      candidates.emplace_back(at->second, version);
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // With five versions of 100 bytes and a budget of 250, as in the test, the unnamed one goes
  // first, leaving 400. Doc 2 (last named by entry 3) brings the total to 300, and doc 3 to 200.
  for (const auto& [mention, version] : candidates) {
    if (total <= limits.version_bytes) break;
    dropped.push_back(version.digest);
    total -= version.size;
  }
  return dropped;
}

}  // namespace trelis
