/*
 * Tests DictView against dictionaries written as GVariant text. It checks which values init
 * accepts, that each getter finds only its own type, and that container getters return owned,
 * non-floating references. It also checks the copy, lifetime and move rules of the view.
 */
#include "glib_helper/dict_view.hpp"

#include <string>

#include <gtest/gtest.h>

#include "support/glib_variants.hpp"

namespace glib_helper {
namespace {

using trelis::testing::parse;
using trelis::testing::sink;
using trelis::testing::text_of;

// One entry per getter type, plus entries that catch wrong-type lookups. 'v' wraps 5 in a variant,
// 'ai' is an int array that is not a string array, and 'empty' is the empty string that getString
// refuses.
constexpr const char* kEntries =
    "{'i': <int32 -1>, 'x': <int64 -2>, 'u': <uint32 3>, 't': <uint64 4>, 'b': <true>, "
    "'s': <'text'>, 'empty': <''>, 'v': <<5>>, 'd': <{'k': <6>}>, 'ai': <[7, 8]>, "
    "'as': <['a', 'b']>}";

TEST(DictView, InitAcceptsOnlyANonNullStringToVariantDictionary) {
  EXPECT_FALSE(DictView::init(nullptr));
  // init must agree with the type test on each text. It refuses a plain string, a string-to-string
  // dictionary, a string array and a variant wrapping a dictionary, and accepts the typed empty
  // dictionary.
  for (const char* text : {"'s'", "{'k': 'v'}", "['a']", "<{'k': <1>}>", "@a{sv} {}"}) {
    SCOPED_TRACE(text);
    OwnedVariant value = parse(text);
    EXPECT_EQ(DictView::init(value.get()).has_value(),
              g_variant_is_of_type(value.get(), G_VARIANT_TYPE_VARDICT));
  }
  OwnedVariant empty = parse("@a{sv} {}");
  // An empty dictionary still makes a valid view; having no entries is not a failure.
  EXPECT_TRUE(DictView::init(empty.get()));
}

TEST(DictView, InitLeavesAFloatingDictionaryFloating) {
  // g_variant_new_parsed returns a floating value. init must not sink it, so the test sinks it
  // itself afterwards to free it.
  GVariant* floating = g_variant_new_parsed("{'k': <1>}");
  ASSERT_TRUE(g_variant_is_floating(floating));
  {
    auto view = DictView::init(floating);
    ASSERT_TRUE(view);
    EXPECT_TRUE(g_variant_is_floating(floating));
  }
  OwnedVariant owned = sink(floating);
}

TEST(DictView, ScalarLookupsFindOnlyTheirOwnType) {
  OwnedVariant dict = parse(kEntries);
  auto view = DictView::init(dict.get()).value();
  EXPECT_EQ(view.getInt32("i"), -1);
  EXPECT_EQ(view.getInt64("x"), -2);
  EXPECT_EQ(view.getUint32("u"), 3u);
  EXPECT_EQ(view.getUint64("t"), 4u);
  EXPECT_EQ(view.getBool("b"), true);
  EXPECT_EQ(view.getString("s"), "text");

  struct Row {
    const char* what;
    bool found;
  };
  // Each row asks a getter for an entry of another type, for the empty string, or for a missing
  // key. None may be found, since lookups never convert, not even int32 to int64.
  const Row rows[] = {
      {"int32 of a uint32", view.getInt32("u").has_value()},
      {"int32 of a variant", view.getInt32("v").has_value()},
      {"int64 of an int32", view.getInt64("i").has_value()},
      {"uint32 of an int32", view.getUint32("i").has_value()},
      {"uint64 of a uint32", view.getUint64("u").has_value()},
      {"bool of an int32", view.getBool("i").has_value()},
      {"string of an int32", view.getString("i").has_value()},
      {"empty string", view.getString("empty").has_value()},
      {"missing key", view.getInt32("missing").has_value()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_FALSE(row.found);
  }
}

TEST(DictView, ContainerLookupsReturnNewReferences) {
  OwnedVariant dict = parse(kEntries);
  auto view = DictView::init(dict.get()).value();
  struct Row {
    const char* what;
    GVariant* value;
    const char* text;  // null when nothing is found
  };
  // The rows show that getVariant of 'v' yields the inner <5> rather than 5, and that getVarArray
  // accepts both the int and the string array but refuses a string.
  const Row rows[] = {
      {"variant", view.getVariant("v"), "<5>"},
      {"variant of an int32", view.getVariant("i"), nullptr},
      {"dictionary", view.getVarDict("d"), "{'k': <6>}"},
      {"dictionary of an array", view.getVarDict("ai"), nullptr},
      {"int array", view.getVarArray("ai"), "[7, 8]"},
      {"string array", view.getVarArray("as"), "['a', 'b']"},
      {"array of a string", view.getVarArray("s"), nullptr},
      {"missing", view.getVarArray("missing"), nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    OwnedVariant value(row.value);  // a new reference each, released here
    if (row.text == nullptr) {
      EXPECT_EQ(value.get(), nullptr);
    } else {
      ASSERT_NE(value.get(), nullptr);
      // A found value must be an owned reference, not a floating one.
      EXPECT_FALSE(g_variant_is_floating(value.get()));
      EXPECT_EQ(text_of(value.get()), row.text);
    }
  }
}

TEST(DictView, StringArrayIsACopyWithItsLength) {
  OwnedVariant dict = parse(kEntries);
  auto view = DictView::init(dict.get()).value();
  // 99 is a sentinel: it must become the count on success and stay as it is on failure.
  std::size_t length = 99;
  gchar** strings = view.getStringArray("as", &length);
  ASSERT_NE(strings, nullptr);
  EXPECT_EQ(length, 2u);
  EXPECT_STREQ(strings[0], "a");
  EXPECT_STREQ(strings[1], "b");
  // The copy ends with a null after its two strings, which is what g_strfreev expects.
  EXPECT_EQ(strings[2], nullptr);
  g_strfreev(strings);

  length = 99;
  // The int array is refused as a string array, and this refusal must leave length at 99.
  EXPECT_EQ(view.getStringArray("ai", &length), nullptr);
  EXPECT_EQ(view.getStringArray("missing", &length), nullptr);
  EXPECT_EQ(length, 99u);
  // A null length pointer is allowed, and the array is still returned.
  gchar** unmeasured = view.getStringArray("as", nullptr);
  EXPECT_NE(unmeasured, nullptr);
  g_strfreev(unmeasured);
}

TEST(DictView, OutlivesTheDictionaryItWasMadeFrom) {
  OwnedVariant dict = parse("{'s': <'kept'>}");
  auto view = DictView::init(dict.get()).value();
  // The source dictionary is freed before the lookup; the view still answers from its own copy.
  dict.reset();
  EXPECT_EQ(view.getString("s"), "kept");
}

TEST(DictView, MoveLeavesTheSourceAnsweringMissing) {
  OwnedVariant first = parse("{'k': <1>}");
  OwnedVariant second = parse("{'k': <2>}");
  auto source = DictView::init(first.get()).value();
  // Moving transfers the dictionary, after which source answers missing to scalar and container
  // lookups alike.
  DictView moved(std::move(source));
  EXPECT_EQ(moved.getInt32("k"), 1);
  // NOLINTNEXTLINE(clang-analyzer-cplusplus.Move): what a move leaves behind is the contract
  EXPECT_EQ(source.getInt32("k"), std::nullopt);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(source.getVariant("k"), nullptr);     // NOLINT(bugprone-use-after-move)

  auto target = DictView::init(second.get()).value();
  target = std::move(moved);  // releases target's own dictionary (checked under ASan)
  // target now answers from first's dictionary (1, not 2), and moved has nothing left.
  EXPECT_EQ(target.getInt32("k"), 1);
  // NOLINTNEXTLINE(clang-analyzer-cplusplus.Move): what a move leaves behind is the contract
  EXPECT_EQ(moved.getInt32("k"), std::nullopt);  // NOLINT(bugprone-use-after-move)
}

}  // namespace
}  // namespace glib_helper
