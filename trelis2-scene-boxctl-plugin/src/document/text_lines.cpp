#include "document/text_lines.hpp"

#include <algorithm>

namespace trelis {

TextLines::TextLines(std::string_view text) : text_(text), starts_{0} {
  for (std::size_t at = text.find('\n'); at != std::string_view::npos;
       at = text.find('\n', at + 1)) {
    starts_.push_back(at + 1);
  }
}

TextPlace TextLines::stopping_place(std::size_t consumed) const {
  consumed = std::min(consumed, text_.size());
  if (consumed == 0) return {};
  const std::size_t last = consumed - 1;
  // The line whose start is the last one at or before the byte.
  auto line = std::upper_bound(starts_.begin(), starts_.end(), last) - 1;
  return {static_cast<std::size_t>(line - starts_.begin()) + 1, last - *line + 1};
}

}  // namespace trelis
