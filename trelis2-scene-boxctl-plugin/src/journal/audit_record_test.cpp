#include "journal/audit_record.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace trelis {
namespace {

// The audit record's fields: texts from callers never reach the record raw (a quote or a space
// would let a caller forge a field), a lost entry has no sequence number, and a change that does
// not touch the scene names none.
TEST(AuditRecordTest, TheFields) {
  using enum JournalOperationKind;
  Sha256Digest after;
  after.bytes.fill(0xab);
  const std::string after_field = "scene=\"" + after.hex() + "\"";
  struct Row {
    const char* name;
    JournalOperation what;
    std::optional<Sha256Digest> scene_after;
    std::optional<std::uint64_t> sequence;
    std::string fields;
  };
  const std::vector<Row> rows = {
      {"an export",
       {Export, "add_user_protect", {"bob"}, std::nullopt},
       after,
       42,
       "op=\"add_user_protect\" seq=42 what=6164645F757365725F70726F7465637420626F62 " +
           after_field},
      {"a lost entry of the configuration",
       {ConfigSet, "", {"box_enabled", "true"}, std::nullopt},
       std::nullopt,
       std::nullopt,
       "op=\"config-set\" seq=? "
       "what=636F6E6669672073657420626F785F656E61626C65642074727565 scene=?"},
      {"a request whose method holds a quote",
       {Request, "set\"x", {"bob"}, std::nullopt},
       after,
       7,
       "op=\"plug-in-request\" seq=7 "
       "what=706C75672D696E2072657175657374202773657422782720626F62 " +
           after_field},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    JournalEntry entry;
    entry.what = row.what;
    entry.scene.after = row.scene_after;
    EXPECT_EQ(audit_fields(entry, row.sequence), row.fields);
  }
}

}  // namespace
}  // namespace trelis
