#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "text/quoting.hpp"
#include "text/shell_word.hpp"
#include "text/utc_time.hpp"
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

TEST(ShellWordTest, ReadsBackAsItWas) {
  struct Row {
    std::string word;
    std::string quoted;
  };
  const Row rows[] = {
      {"all", "all"},
      {"/etc/trelis-scene/x_1.json", "/etc/trelis-scene/x_1.json"},
      {"", "''"},
      {"a b", "'a b'"},
      {"$(reboot)", "'$(reboot)'"},
      {"it's", "'it'\\''s'"},
      {"Jürgen", "'Jürgen'"},
      {"a\tb", "$'a\\x09b'"},
      {"x\xff", "$'x\\xff'"},
      {"\xc2\x85'\\", "$'\\xc2\\x85\\'\\\\'"},  // a C1 control character
      // Characters that would reorder or break the line it stands in: U+202E, U+2028, U+061C.
      {"a\u202eb", "$'a\\xe2\\x80\\xaeb'"},
      {"\u2028", "$'\\xe2\\x80\\xa8'"},
      {"\u061c", "$'\\xd8\\x9c'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.quoted);
    EXPECT_EQ(shell_word(row.word), row.quoted);
  }
}

TEST(UtcTimeTest, IsRfc3339InUtcWithMilliseconds) {
  using namespace std::chrono;
  const UtcTime time =
      sys_days(year{2026} / 2 / 28) + hours(23) + minutes(59) + seconds(59) + milliseconds(7);
  EXPECT_EQ(utc_time_text(time), "2026-02-28T23:59:59.007Z");
  EXPECT_EQ(parse_utc_time("2026-02-28T23:59:59.007Z"), time);
  for (const char* wrong :
       {"2026-02-29T00:00:00.000Z", "2026-02-28T24:00:00.000Z", "2026-02-28T23:59:59.007",
        "2026-02-28 23:59:59.007Z", "2026-02-28T23:59:59.0070Z", "2026-02-28T23:59:5a.007Z"}) {
    EXPECT_FALSE(parse_utc_time(wrong)) << wrong;
  }
}

// Every bidirectional formatting and line-separating character is escaped for a line, like the
// controls; its neighbours, and the characters of other scripts, are not.
TEST(EscapeLineCharactersTest, EscapesWhatReordersOrBreaksALine) {
  struct Row {
    std::string text;
    std::string escaped;
  };
  const Row rows[] = {
      {"a\u061cb", "a\\u{61c}b"},
      {"\u200e\u200f", "\\u{200e}\\u{200f}"},
      {"\u202a\u202b\u202c\u202d\u202e", "\\u{202a}\\u{202b}\\u{202c}\\u{202d}\\u{202e}"},
      {"\u2066\u2067\u2068\u2069", "\\u{2066}\\u{2067}\\u{2068}\\u{2069}"},
      {"\u2028\u2029", "\\u{2028}\\u{2029}"},
      {"x\ny\x1b", "x\\ny\\u{1b}"},
      {"\u061b\u200d\u2027\u202f\u2065\u206a \u05d0\u0627",
       "\u061b\u200d\u2027\u202f\u2065\u206a \u05d0\u0627"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.escaped);
    EXPECT_EQ(escape_line_characters(row.text), row.escaped);
  }
  EXPECT_EQ(escape_control_characters("\u202e"), "\u202e") << "messages keep their texts";
}

}  // namespace
}  // namespace trelis
