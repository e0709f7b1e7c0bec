#include <string>

#include <gtest/gtest.h>

#include "text/quoting.hpp"
#include "text/utf8.hpp"

namespace trelis {
namespace {

TEST(DebugQuotedTest, EscapesQuotesBackslashesAndControls) {
  EXPECT_EQ(debug_quoted("a\"b\\c\td\re\nf"), "\"a\\\"b\\\\c\\td\\re\\nf\"");
  EXPECT_EQ(debug_quoted(std::string("x\0y", 3)), "\"x\\0y\"");
  EXPECT_EQ(debug_quoted("\x01\x1b"), "\"\\u{1}\\u{1b}\"");
  EXPECT_EQ(debug_quoted("Zoë"), "\"Zoë\"");
}

TEST(Utf8Test, FindsTheFirstInvalidSequence) {
  EXPECT_FALSE(utf8_error("plain ascii and Zoë"));
  EXPECT_EQ(utf8_error("ab\xff").value(), "invalid utf-8 sequence of 1 bytes from index 2");
  EXPECT_EQ(utf8_error("\xe2\x82").value(), "invalid utf-8 sequence of 2 bytes from index 0");
  EXPECT_TRUE(utf8_error("\xed\xa0\x80"));  // a surrogate
  EXPECT_EQ(utf8_lossy("a\xff"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
}  // namespace trelis
