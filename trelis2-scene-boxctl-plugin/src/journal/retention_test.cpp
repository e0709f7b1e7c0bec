#include "journal/retention.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace trelis {
namespace {

Sha256Digest digest_of(const std::string& text) {
  return sha256_of(text).value();
}

// The entries of a log: each a change from the document before to "doc <n>", or, for a call that
// changed nothing, the same document again.
class RetentionTest : public ::testing::Test {
 protected:
  void change(Deployment done = Deployment::None, bool succeeded = true) {
    add(digest_of("doc " + std::to_string(entries.size() + 1)), done, succeeded);
  }
  void nothing() { add(current(), Deployment::None, true); }
  std::vector<std::uint64_t> sequences(const std::vector<std::size_t>& indices) const {
    std::vector<std::uint64_t> found;
    for (std::size_t i : indices) found.push_back(entries[i].sequence);
    return found;
  }
  std::vector<std::uint64_t> bytes(std::uint64_t each) const {
    return std::vector<std::uint64_t>(entries.size(), each);
  }

  std::vector<JournalEntry> entries;

 private:
  std::optional<Sha256Digest> current() const {
    return entries.empty() ? std::nullopt : entries.back().scene.after;
  }
  void add(std::optional<Sha256Digest> after, Deployment done, bool succeeded) {
    JournalEntry entry;
    entry.sequence = entries.size() + 1;
    entry.scene = {current(), after, std::nullopt};
    entry.deployment.done = done;
    entry.outcome.succeeded = succeeded;
    entries.push_back(entry);
  }
};

// A compaction keeps the newest changes, and however old, the newest that deployed and the
// newest that tried to.
TEST_F(RetentionTest, TheLastChangesAndWhatIsInForceAreKept) {
  change(Deployment::Full);
  change(Deployment::Incremental, false);
  for (int i = 3; i <= 8; ++i) change();
  JournalLimits limits;
  limits.changes = 3;
  EXPECT_EQ(sequences(entries_to_keep(entries, bytes(100), limits)),
            (std::vector<std::uint64_t>{1, 2, 6, 7, 8}));
}

// Calls that changed nothing never push a change out: the changes are counted alone, and of
// the calls that changed nothing only the newest are kept.
TEST_F(RetentionTest, CallsThatChangeNothingNeverPushAChangeOut) {
  change();
  change();
  for (int i = 0; i < 300; ++i) nothing();
  JournalLimits limits;
  limits.changes = 2;
  limits.unchanged = 5;
  const auto kept = sequences(entries_to_keep(entries, bytes(100), limits));
  EXPECT_EQ(kept, (std::vector<std::uint64_t>{1, 2, 298, 299, 300, 301, 302}));
}

// The changes kept are bounded in bytes too (the newest always kept): a log stays small whatever
// its entries hold.
TEST_F(RetentionTest, TheChangesKeptFitTheirBytes) {
  for (int i = 0; i < 10; ++i) change();
  JournalLimits limits;
  limits.kept_bytes = 3 * 1000;
  EXPECT_EQ(sequences(entries_to_keep(entries, bytes(1000), limits)),
            (std::vector<std::uint64_t>{8, 9, 10}));
  limits.kept_bytes = 10;
  EXPECT_EQ(sequences(entries_to_keep(entries, bytes(1000), limits)),
            (std::vector<std::uint64_t>{10}));
}

// Beyond their budget of bytes, the versions named least recently go first, but never the
// version in force nor the one last deployed; a version no entry names goes first.
TEST_F(RetentionTest, VersionsBeyondTheirBudgetGoOldestFirst) {
  change(Deployment::Full);  // doc 1, deployed
  change();                  // doc 2
  change();                  // doc 3
  change();                  // doc 4, in force
  std::vector<KeptVersion> kept;
  for (const char* doc : {"doc 1", "doc 2", "doc 3", "doc 4", "nobody's"})
    kept.push_back({digest_of(doc), 100});
  JournalLimits limits;
  limits.version_bytes = 250;
  EXPECT_EQ(
      versions_to_drop(entries, kept, limits),
      (std::vector<Sha256Digest>{digest_of("nobody's"), digest_of("doc 2"), digest_of("doc 3")}));
}

}  // namespace
}  // namespace trelis
