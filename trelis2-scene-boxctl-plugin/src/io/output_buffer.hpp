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

// Sees every byte that a buffer hands on, in order: a hash of a text taken while it is written,
// so that hashing costs no second pass over the text.
class OutputTap {
 public:
  virtual void take(std::string_view bytes) = 0;

 protected:
  OutputTap() = default;
  OutputTap(const OutputTap&) = default;
  OutputTap& operator=(const OutputTap&) = default;
  ~OutputTap() = default;
};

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
    hand_on({data_.get(), used_});
    used_ = 0;
  }
  // From here on, `tap` (when not null) sees every byte appended, as it is handed on; what was
  // appended before is handed on first, unseen. The tap must outlive the buffer or be taken off
  // (tap(nullptr)), which hands on what it has not yet seen.
  void tap(OutputTap* tap) {
    flush();
    tap_ = tap;
  }

 protected:
  // Takes `bytes` away; called with the buffer's content, or with a piece too large for it.
  virtual void drain(std::string_view bytes) = 0;

 private:
  void hand_on(std::string_view bytes) {
    if (tap_ != nullptr) tap_->take(bytes);
    drain(bytes);
  }
  void spill(std::string_view bytes) {
    flush();
    if (bytes.size() >= capacity_) {
      hand_on(bytes);
    } else {
      std::memcpy(data_.get(), bytes.data(), bytes.size());
      used_ = bytes.size();
    }
  }

  std::unique_ptr<char[]> data_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  OutputTap* tap_ = nullptr;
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
