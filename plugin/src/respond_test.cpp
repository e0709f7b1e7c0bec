/*
 * Tests the reply builders by sinking each reply and comparing its type string and printed text.
 * It also tests which values parseBoxAttr accepts.
 */
#include "respond.hpp"

#include <string>

#include <gtest/gtest.h>

#include "box_attr.hpp"
#include "support/glib_variants.hpp"

namespace {

using glib_helper::OwnedVariant;
using trelis::testing::parse;
using trelis::testing::sink;
using trelis::testing::text_of;

TEST(SaveAndRespond, RepliesANewFloatingDictionaryInKeyOrder) {
  OwnedVariant addon = parse("{'scene': <'sm'>}");
  // An owned value given as data must stay owned: the last check finds it still not floating after
  // a reply stored it.
  OwnedVariant kept = sink(g_variant_new_boolean(TRUE));
  struct Row {
    const char* what;
    GVariant* reply;
    std::string text;
  };
  // Replies are built as the rows are made and released in the loop. The floating int32 in
  // "floating data" has no other owner, so the reply takes it over.
  const Row rows[] = {
      {"code and message", save_and_respond(addon.get(), -3, "failed"),
       "{'code': <-3>, 'message': <'failed'>}"},
      {"null message", save_and_respond(nullptr, 5, nullptr), "{'code': <5>}"},
      {"floating data", save_and_respond(nullptr, 0, "success", g_variant_new_int32(2)),
       "{'code': <0>, 'message': <'success'>, 'data': <2>}"},
      {"owned data", save_and_respond(nullptr, 0, "success", kept.get()),
       "{'code': <0>, 'message': <'success'>, 'data': <true>}"},
      {"null data", save_and_respond(nullptr, 1, "m", nullptr), "{'code': <1>, 'message': <'m'>}"},
      {"for code 0", save_and_respond_for_code(nullptr, 0, "failed to remove"),
       "{'code': <0>, 'message': <'success'>}"},
      {"for code 1", save_and_respond_for_code(nullptr, 1, "failed to remove"),
       "{'code': <1>, 'message': <'failed to remove'>}"},
      {"for code -100", save_and_respond_for_code(nullptr, -100, "failed to remove"),
       "{'code': <-100>, 'message': <'failed to remove'>}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_NE(row.reply, nullptr);
    // Replies come back floating; sinking gives the test one reference to release.
    EXPECT_TRUE(g_variant_is_floating(row.reply));
    OwnedVariant reply = sink(row.reply);
    EXPECT_STREQ(g_variant_get_type_string(reply.get()), "a{sv}");
    // Keys print in the order they were added (code, message, data); a null message or data leaves
    // its key out.
    EXPECT_EQ(text_of(reply.get()), row.text);
  }
  EXPECT_FALSE(g_variant_is_floating(kept.get()));
}

TEST(ParseBoxAttr, AcceptsOnlyZeroAndOne) {
  struct Row {
    std::optional<int> given;
    std::optional<int> parsed;
  };
  // Only 0 and 1 parse; 2, -1 and a missing value all give nullopt.
  const Row rows[] = {
      {0, 0}, {1, 1}, {2, std::nullopt}, {-1, std::nullopt}, {std::nullopt, std::nullopt}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.given ? std::to_string(*row.given) : "none");
    EXPECT_EQ(parseBoxAttr(row.given), row.parsed);
  }
}

}  // namespace
