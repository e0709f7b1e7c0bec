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

// C0, DEL and C1 (CSI among them) are escaped, in quotes or not; the other characters, from
// ASCII to U+00A0 and beyond, keep their bytes, and so does a byte that is no character.
TEST(DebugQuotedTest, EscapesEveryControlThatCanDriveATerminal) {
  struct Row {
    std::string text;
    std::string escaped;
  };
  const Row rows[] = {
      {"\x1b[2J\x07", "\\u{1b}[2J\\u{7}"},
      {"a\x7f", "a\\u{7f}"},
      {"\xc2\x9b"
       "31m",
       "\\u{9b}31m"},
      {"\xc2\x80\xc2\x9f", "\\u{80}\\u{9f}"},
      {"\xc2\xa0\xc2\xa9 Zoë €", "\xc2\xa0\xc2\xa9 Zoë €"},
      {"\x9b"
       " and \xc2",
       "\x9b"
       " and \xc2"},
      {"plain: \"q\" \\", "plain: \"q\" \\"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.escaped);
    EXPECT_EQ(escape_control_characters(row.text), row.escaped);
  }
  EXPECT_EQ(debug_quoted("\xc2\x9b\"\x1b"), "\"\\u{9b}\\\"\\u{1b}\"");
}

TEST(ShownTextTest, CutsALongTextAfter255BytesAtTheStartOfACharacter) {
  EXPECT_EQ(shown_text(std::string(255, 'a')), "\"" + std::string(255, 'a') + "\"");
  EXPECT_EQ(shown_text(std::string(256, 'a')), "\"" + std::string(255, 'a') + "\"...");
  // "é" takes bytes 255 and 256: it is left out whole.
  EXPECT_EQ(shown_text(std::string(254, 'a') + "é!"), "\"" + std::string(254, 'a') + "\"...");
  EXPECT_EQ(shown_text(std::string(300, '\n')).size(), 2 + 255 * 2 + 3);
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
