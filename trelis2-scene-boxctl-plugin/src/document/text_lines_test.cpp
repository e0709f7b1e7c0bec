// The places of bytes in a text, and the place that a reading error names.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/json_format.hpp"
#include "document/text_lines.hpp"

namespace trelis {
namespace {

TEST(TextLines, StoppingPlaceIsTheLastByteRead) {
  const std::string text = "ab\n\ncd\n";
  const TextLines lines(text);
  struct Row {
    std::size_t consumed;
    TextPlace place;
  };
  const std::vector<Row> rows = {
      {0, {1, 1}},  // nothing read
      {1, {1, 1}},  // "a"
      {2, {1, 2}},  // "b"
      {3, {1, 3}},  // the line break ending line 1 belongs to line 1
      {4, {2, 1}},  // the empty line 2 holds its line break alone
      {5, {3, 1}},  // "c"
      {7, {3, 3}},  // the last line break
      {8, {3, 3}},  // past the end: the last byte
      {100, {3, 3}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.consumed);
    EXPECT_EQ(lines.stopping_place(row.consumed), row.place);
  }
  EXPECT_EQ(TextLines("").stopping_place(0), (TextPlace{1, 1}));
  EXPECT_EQ(TextLines("").stopping_place(1), (TextPlace{1, 1}));
}

// A reading error names its place twice: as the position suffix of its text (column 0 right after
// a line break) and as the bytes consumed, the field that check reads; both from the same count,
// which goes no further than the text.
TEST(TextLines, ReadingErrorCarriesTheBytesItConsumed) {
  for (const std::string text : {"", "x", "ab\n\ncd\n", "\n", "{\n  \"a\": 1\n}"}) {
    for (std::size_t consumed = 0; consumed <= text.size() + 1; ++consumed) {
      SCOPED_TRACE(testing::Message() << '"' << text << "\" " << consumed);
      Error error = reading_error("bad", text, consumed);
      const std::size_t within = std::min(consumed, text.size());
      EXPECT_EQ(error.root().stop, (ReadingStop{within, "bad"}));
      EXPECT_EQ(error.joined(), "bad" + position_suffix(text, within));
    }
  }
  EXPECT_EQ(reading_error("bad", "ab\ncd", 3).joined(), "bad at line 2 column 0");
  EXPECT_EQ(reading_error("bad", "ab\ncd", 4).joined(), "bad at line 2 column 1");
}

}  // namespace
}  // namespace trelis
