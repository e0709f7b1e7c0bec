// The places of bytes in a text, and the reading position that a reading error names.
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

// consumed_at undoes position_suffix, whose column 0 stands right after a line break.
TEST(TextLines, ConsumedAtUndoesThePositionSuffix) {
  for (const std::string text : {"", "x", "ab\n\ncd\n", "\n", "{\n  \"a\": 1\n}"}) {
    const TextLines lines(text);
    for (std::size_t consumed = 0; consumed <= text.size(); ++consumed) {
      SCOPED_TRACE(testing::Message() << '"' << text << "\" " << consumed);
      auto split = split_position_suffix(position_suffix(text, consumed));
      ASSERT_TRUE(split.has_value());
      EXPECT_EQ(lines.consumed_at(split->line, split->column), consumed);
    }
  }
  const TextLines lines("ab\ncd");
  EXPECT_EQ(lines.consumed_at(0, 0), 0u);
  EXPECT_EQ(lines.consumed_at(2, 9), 5u) << "clamped to the text";
  EXPECT_EQ(lines.consumed_at(3, 1), 5u);
}

}  // namespace
}  // namespace trelis
