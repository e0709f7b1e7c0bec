// An output buffer that compares what is written to it with a text, piece by piece, without
// holding a second copy: whether new content would change a file.
#pragma once

#include <cstddef>
#include <string_view>

#include "io/output_buffer.hpp"

namespace trelis {

class ComparingOutput final : public OutputBuffer {
 public:
  explicit ComparingOutput(std::string_view text) : OutputBuffer(kCapacity), text_(text) {}
  // Whether everything written, and nothing more, equals the text.
  bool equal() {
    flush();
    return equal_ && offset_ == text_.size();
  }

 private:
  static constexpr std::size_t kCapacity = 64 * 1024;
  void drain(std::string_view bytes) override {
    equal_ = equal_ && text_.substr(offset_, bytes.size()) == bytes;
    offset_ += bytes.size();
  }
  std::string_view text_;
  std::size_t offset_ = 0;
  bool equal_ = true;
};

}  // namespace trelis
