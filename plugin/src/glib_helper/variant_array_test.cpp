/*
 * Tests loopWhile on arrays parsed from GVariant text. The cases cover refusing null and non-array
 * values, the index and text of each element in order, stopping at the first false, and
 * references. Elements are released after each visit, and a floating array is left floating.
 */
#include "glib_helper/variant_array.hpp"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/glib_variants.hpp"

namespace glib_helper::variant_array {
namespace {

using trelis::testing::parse;
using trelis::testing::sink;
using trelis::testing::text_of;

TEST(LoopWhile, RefusesANullValueAndANonArray) {
  int calls = 0;
  auto count = [&](long, GVariant*) { return ++calls, true; };
  EXPECT_EQ(loopWhile(nullptr, count), -1);
  // A tuple and a boxed array ("<[1]>") are refused too: only the outer value's type is checked,
  // so each gives -2.
  for (const char* text : {"1", "'s'", "(1, 2)", "<[1]>"}) {
    SCOPED_TRACE(text);
    OwnedVariant value = parse(text);
    EXPECT_EQ(loopWhile(value.get(), count), -2);
  }
  // No refused value ever reaches the visitor.
  EXPECT_EQ(calls, 0);
}

TEST(LoopWhile, PassesEveryElementWithItsIndexInOrder) {
  struct Row {
    const char* array;
    std::vector<std::pair<long, std::string>> seen;
  };
  // The empty array needs its "@ai" type to parse and passes 0 elements. A dictionary is an array
  // of entries, so each element is one {key, value} entry.
  const Row rows[] = {
      {"@ai []", {}},
      {"[10, 20, 30]", {{0, "10"}, {1, "20"}, {2, "30"}}},
      {"['a']", {{0, "'a'"}}},
      {"{'k': <1>, 'l': <'m'>}", {{0, "{'k', <1>}"}, {1, "{'l', <'m'>}"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.array);
    OwnedVariant array = parse(row.array);
    std::vector<std::pair<long, std::string>> seen;
    long passed = loopWhile(array.get(), [&](long index, GVariant* element) {
      seen.emplace_back(index, text_of(element));
      return true;
    });
    EXPECT_EQ(passed, static_cast<long>(row.seen.size()));
    EXPECT_EQ(seen, row.seen);
  }
}

TEST(LoopWhile, StopsAfterTheFirstFalseAndCountsThatElement) {
  OwnedVariant array = parse("[10, 20, 30, 40]");
  std::vector<long> seen;
  long passed = loopWhile(array.get(), [&](long index, GVariant*) {
    seen.push_back(index);
    // Only index 0 returns true, so the walk stops at index 1, and that element still counts: 2
    // passed of 4.
    return index < 1;
  });
  EXPECT_EQ(passed, 2);
  EXPECT_EQ(seen, (std::vector<long>{0, 1}));

  // A visitor that refuses at once still counts the first element: 1.
  EXPECT_EQ(loopWhile(array.get(), [](long, GVariant*) { return false; }), 1);
}

TEST(LoopWhile, ReleasesEachElementAndLeavesAFloatingArrayFloating) {
  // g_variant_new_parsed returns a floating reference that loopWhile must read without sinking.
  GVariant* floating = g_variant_new_parsed("['a', 'b']");
  std::vector<OwnedVariant> kept;  // a visitor keeps an element by taking a reference
  long passed = loopWhile(floating, [&](long, GVariant* element) {
    kept.emplace_back(g_variant_ref(element));
    return true;
  });
  EXPECT_TRUE(g_variant_is_floating(floating));
  // Sinking and then dropping the array frees it. The kept elements hold their own references, so
  // the second one must still read back as 'b'.
  OwnedVariant array = sink(floating);
  array.reset();
  EXPECT_EQ(passed, 2);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(text_of(kept[1].get()), "'b'");
}

}  // namespace
}  // namespace glib_helper::variant_array
