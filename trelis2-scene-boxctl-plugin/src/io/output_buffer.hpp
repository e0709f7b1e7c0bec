// Writing a long text piece by piece: the pieces gather in a buffer of fixed size that is handed
// on (to a file, a string) whenever it is full, so that no writer needs the whole text in memory
// and a piece costs a copy into the buffer.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace trelis {

class OutputBuffer {
 public:
  explicit OutputBuffer(std::size_t capacity)
      : data_(std::make_unique_for_overwrite<char[]>(capacity)), capacity_(capacity) {}
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  virtual ~OutputBuffer() = default;

  void append(std::string_view bytes) {
    if (bytes.size() <= capacity_ - used_) {
      std::memcpy(data_.get() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
      return;
    }
    spill(bytes);
  }
  void put(char c) {
    if (used_ == capacity_) flush();
    data_[used_++] = c;
  }
  // Hands on what is gathered.
  void flush() {
    if (used_ == 0) return;
    drain({data_.get(), used_});
    used_ = 0;
  }

 protected:
  // Takes `bytes` away; called with the buffer's content, or with a piece too large for it.
  virtual void drain(std::string_view bytes) = 0;

 private:
  void spill(std::string_view bytes) {
    flush();
    if (bytes.size() >= capacity_) {
      drain(bytes);
    } else {
      std::memcpy(data_.get(), bytes.data(), bytes.size());
      used_ = bytes.size();
    }
  }

  std::unique_ptr<char[]> data_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

// An OutputBuffer whose text ends up in a string.
class StringOutput final : public OutputBuffer {
 public:
  StringOutput() : OutputBuffer(kCapacity) {}
  // The whole text written so far.
  std::string& text() {
    flush();
    return text_;
  }

 private:
  static constexpr std::size_t kCapacity = 64 * 1024;
  void drain(std::string_view bytes) override { text_.append(bytes); }
  std::string text_;
};

}  // namespace trelis
