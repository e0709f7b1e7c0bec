// Places in a document's text: the line and column of a byte, for messages that point at it.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace trelis {

// A byte's place: its line (from 1) and its column (bytes from the line's start, from 1).
struct TextPlace {
  std::size_t line = 1;
  std::size_t column = 1;
  bool operator==(const TextPlace&) const = default;
};

// The lines of a text, found once, so that the places of many bytes cost little. It refers to
// the text, which must outlive it.
class TextLines {
 public:
  explicit TextLines(std::string_view text);

  // The place of the byte where a reading that consumed the first `consumed` bytes stopped: the
  // last byte read, a line break being the last byte of its line; the last byte of the text when
  // `consumed` goes past it; 1:1 when nothing was read. Never fails.
  TextPlace stopping_place(std::size_t consumed) const;

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;  // the offset of each line's first byte
};

}  // namespace trelis
