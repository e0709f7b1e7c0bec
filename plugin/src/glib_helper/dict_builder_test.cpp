/*
 * Tests DictBuilder by building dictionaries, taking ownership of them with the support helper
 * sink, and comparing their GVariant text. Several tests pass only if every value is released,
 * which a sanitizer build checks.
 */
#include "glib_helper/dict_builder.hpp"

#include <string>

#include <gtest/gtest.h>

#include "support/glib_variants.hpp"

namespace glib_helper {
namespace {

using trelis::testing::sink;
using trelis::testing::text_of;

TEST(DictBuilder, BuildsTypedEntriesInOrderAsANewFloatingDictionary) {
  const char* names[] = {"a", "b", "c"};
  DictBuilder builder;
  // One add of each typed kind, chained. The expected text shows that entries keep insertion order
  // and that the array takes only the first 2 of the 3 names.
  builder.addInt32("i", -5)
      .addInt64("x", -6)
      .addUint32("u", 7)
      .addUint64("t", 8)
      .addBool("b", true)
      .addString("s", "text")
      .addStringArray("as", names, 2);
  GVariant* dict = builder.build();
  ASSERT_NE(dict, nullptr);
  // build hands out a floating reference, so the test must sink it to own it and free it.
  EXPECT_TRUE(g_variant_is_floating(dict));
  OwnedVariant owned = sink(dict);
  EXPECT_STREQ(g_variant_get_type_string(dict), "a{sv}");
  EXPECT_EQ(text_of(dict),
            "{'i': <-5>, 'x': <int64 -6>, 'u': <uint32 7>, 't': <uint64 8>, 'b': <true>, "
            "'s': <'text'>, 'as': <['a', 'b']>}");
}

TEST(DictBuilder, SkipsNullValuesAndANullArrayKey) {
  const char* names[] = {"a"};
  DictBuilder builder;
  // Only the last add makes an entry. Null values are skipped and a null key skips the array, but
  // a null array with count 0 is a valid empty one.
  builder.addString("s", nullptr)
      .addVariant("v", nullptr)
      .addVarDict("d", nullptr)
      .addVarArray("a", nullptr)
      .addStringArray(nullptr, names, 1)
      .addStringArray("none", nullptr, 0);
  OwnedVariant dict = sink(builder.build());
  EXPECT_EQ(text_of(dict.get()), "{'none': <@as []>}");
}

TEST(DictBuilder, ConsumesFloatingValuesAndRefsOwnedOnes) {
  // The floating values are consumed by the dictionary: nothing leaks (checked under ASan).
  GVariant* inner = DictBuilder().addInt32("k", 1).build();
  OwnedVariant owned = sink(g_variant_new_string("kept"));
  DictBuilder builder;
  builder.addVariant("v", g_variant_new_variant(g_variant_new_int32(2)))
      .addVarDict("d", inner)
      .addVarArray("a", g_variant_new_strv(nullptr, 0))
      .addVariant("owned", owned.get());
  OwnedVariant dict = sink(builder.build());
  // The test's reference is released before the text is read, which shows the entry holds its own.
  owned.reset();  // the dictionary holds its own reference
  EXPECT_EQ(text_of(dict.get()),
            "{'v': <<2>>, 'd': <{'k': <1>}>, 'a': <@as []>, 'owned': <'kept'>}");
}

TEST(DictBuilder, IsEmptyAfterBuildAndIgnoresFurtherAdds) {
  DictBuilder builder;
  builder.addInt32("k", 1);
  OwnedVariant first = sink(builder.build());
  ASSERT_NE(first.get(), nullptr);
  // Both adds reach an empty builder, so their values are sunk and freed without ever becoming
  // entries.
  builder.addInt32("k", 2).addVariant("v", g_variant_new_int32(3));  // dropped, not leaked
  EXPECT_EQ(builder.build(), nullptr);
  EXPECT_EQ(text_of(first.get()), "{'k': <1>}");
}

TEST(DictBuilder, MoveLeavesTheSourceEmpty) {
  DictBuilder source;
  source.addInt32("from", 1);
  // Moving transfers the dictionary in progress. The source then builds null, and the new builder
  // holds the entry added before the move.
  DictBuilder moved(std::move(source));
  // NOLINTNEXTLINE(clang-analyzer-cplusplus.Move): what a move leaves behind is the contract
  EXPECT_EQ(source.build(), nullptr);  // NOLINT(bugprone-use-after-move): the contract
  OwnedVariant dict = sink(moved.build());
  EXPECT_EQ(text_of(dict.get()), "{'from': <1>}");
}

TEST(DictBuilder, MoveAssignmentReleasesTheTargetsOwnBuilder) {
  DictBuilder source;
  source.addInt32("from", 1);
  DictBuilder target;
  target.addString("lost", "released, not leaked");
  // The target's unbuilt "lost" entry is released by the assignment, and only the source's entry
  // survives in the target.
  target = std::move(source);
  // NOLINTNEXTLINE(clang-analyzer-cplusplus.Move): what a move leaves behind is the contract
  EXPECT_EQ(source.build(), nullptr);  // NOLINT(bugprone-use-after-move): the contract
  OwnedVariant dict = sink(target.build());
  EXPECT_EQ(text_of(dict.get()), "{'from': <1>}");
}

TEST(DictBuilder, UnbuiltBuilderIsReleased) {
  DictBuilder builder;
  // Never built: the destructor must release both the builder and the floating value it consumed.
  builder.addString("s", "released with the builder").addVariant("v", g_variant_new_int32(1));
}

}  // namespace
}  // namespace glib_helper
