/*
 * Checks that the status parse takes only an exact signed decimal within 32 bits. Whitespace, a
 * trailing newline, stray characters or overflow all give 0.
 */
#include "sync/framework_status.hpp"

#include <gtest/gtest.h>

namespace trelis {
namespace {

TEST(FrameworkStatusTest, ParsesExactlyASignedDecimal) {
  struct Row {
    std::string text;
    std::int32_t status;
  };
  const Row rows[] = {
      {"1", 1},
      {"1\n", 0},
      {"01x", 0},
      {"", 0},
      {"4294967296", 0},
      {"-1", -1},
      {"+7", 7},
      {" 1", 0},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483648},
      {"2147483648", 0},
      {"+", 0},
      {"-", 0},
      {"+-1", 0},
      {"007", 7},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("text \"" + row.text + "\"");
    EXPECT_EQ(parse_framework_status(row.text), row.status);
  }
}

}  // namespace
}  // namespace trelis
