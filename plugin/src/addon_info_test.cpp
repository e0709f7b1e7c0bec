/*
 * Tests parseAddonInfo with tables of addon dictionaries written as GVariant text and parsed by
 * the test support helper. One table checks the error code of each refused input; the other checks
 * the scene name and sync of each accepted one.
 */
#include "addon_info.hpp"

#include <string>

#include <gtest/gtest.h>

#include "support/glib_variants.hpp"

namespace {

using glib_helper::OwnedVariant;
using trelis::testing::parse;

TEST(ParseAddonInfo, RefusesAtTheFirstBadEntry) {
  struct Row {
    const char* addon;  // GVariant text; null for a null pointer
    int code;
  };
  // The rows follow check order. Anything that is not an "a{sv}" dictionary gives -14 before any
  // key is read. A scene that is empty, not a string, or wrapped in a second variant gives -18. A
  // missing or wrongly typed sync gives -19 even when the scene is unknown. Only then does an
  // unmatched scene give -20, which covers case and spacing changes.
  const Row rows[] = {
      {nullptr, -14},
      {"'sm'", -14},
      {"{'scene': 'sm'}", -14},
      {"@a{sv} {}", -18},
      {"{'scene': <''>, 'sync': <uint32 0>}", -18},
      {"{'scene': <int32 1>, 'sync': <uint32 0>}", -18},
      {"{'scene': <<'sm'>>, 'sync': <uint32 0>}", -18},
      {"{'scene': <'xx'>}", -19},  // sync is tested before the scene's value
      {"{'scene': <'sm'>, 'sync': <int32 0>}", -19},
      {"{'scene': <'sm'>, 'sync': <uint64 0>}", -19},
      {"{'scene': <'xx'>, 'sync': <uint32 0>}", -20},
      {"{'scene': <'SM'>, 'sync': <uint32 0>}", -20},
      {"{'scene': <'ty '>, 'sync': <uint32 0>}", -20},
      {"{'scene': <'qel_defender_kid'>, 'sync': <uint32 0>}", -20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.addon == nullptr ? "null" : row.addon);
    OwnedVariant addon = row.addon == nullptr ? OwnedVariant() : parse(row.addon);
    PluginError error;
    EXPECT_FALSE(parseAddonInfo(addon.get(), error));
    EXPECT_EQ(error.code, row.code);
  }
}

TEST(ParseAddonInfo, NamesTheSceneAndPassesSyncUnchanged) {
  struct Row {
    const char* addon;
    std::string scene;
    std::uint32_t sync;
  };
  // The second row puts the keys out of order and adds an unknown key, to show that neither
  // matters. It uses the largest uint32 to show that sync passes through unchanged.
  const Row rows[] = {
      {"{'scene': <'ty'>, 'sync': <uint32 0>}", "qel_defender_kid", 0},
      {"{'sync': <uint32 4294967295>, 'scene': <'sm'>, 'other': <1>}", "sm", 4294967295u},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.addon);
    OwnedVariant addon = parse(row.addon);
    PluginError error;
    auto parsed = parseAddonInfo(addon.get(), error);
    ASSERT_TRUE(parsed);
    // A success leaves the error at its default code.
    EXPECT_EQ(error.code, 0);
    AddonInfo info = parsed->info();
    EXPECT_EQ(info.scene, std::string(row.scene));
    EXPECT_EQ(info.sync, row.sync);
  }
}

}  // namespace
