// Where the compiler writes the policy text. The text has two parts, each a list of elements (a
// declaration line; a rule element of one or more lines) joined with single newlines; the
// compiler starts each element with element() and adds its pieces with append().
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/output_buffer.hpp"

namespace trelis {

// The elements of one part, joined with "\n" straight into an output buffer.
class JoinedElements {
 public:
  explicit JoinedElements(OutputBuffer& out) : out_(out) {}
  void element() {
    if (started_) out_.put('\n');
    started_ = true;
  }
  void append(std::string_view piece) { out_.append(piece); }

 private:
  OutputBuffer& out_;
  bool started_ = false;
};

// The elements of one part, each as a string of its own: for looking at them one by one.
struct ElementList {
  std::vector<std::string> elements;
  void element() { elements.emplace_back(); }
  void append(std::string_view piece) { elements.back().append(piece); }
};

// Appends `value` in decimal.
template <class Out>
void append_number(Out& out, std::int64_t value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

inline std::string_view bool_text(bool value) {
  return value ? "true" : "false";
}

}  // namespace trelis
