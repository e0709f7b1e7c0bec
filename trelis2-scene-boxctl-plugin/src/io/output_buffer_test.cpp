#include "io/output_buffer.hpp"

#include <string>

#include <gtest/gtest.h>

namespace trelis {
namespace {

// A buffer of 4 bytes whose text ends up in a string, and a tap that keeps what it sees.
class SmallOutput final : public OutputBuffer {
 public:
  SmallOutput() : OutputBuffer(4) {}
  std::string text;

 private:
  void drain(std::string_view bytes) override { text.append(bytes); }
};

struct KeepingTap final : OutputTap {
  std::string seen;
  void take(std::string_view bytes) override { seen.append(bytes); }
};

// A tap sees every byte appended after it was put on, in order, however the pieces fall against
// the buffer (small pieces, single characters, a piece larger than the buffer), and nothing
// appended before it; taking it off hands on what it has not seen yet.
TEST(OutputBufferTest, ATapSeesEveryByteAppendedWhileItIsOn) {
  SmallOutput out;
  KeepingTap tap;
  out.append("ab");
  out.tap(&tap);
  out.append("cde");
  out.put('f');
  out.append("ghijklmnop");
  out.put('q');
  out.tap(nullptr);
  out.append("rs");
  out.flush();
  EXPECT_EQ(tap.seen, "cdefghijklmnopq");
  EXPECT_EQ(out.text, "abcdefghijklmnopqrs");
}

// A tap may go on reading what it was given until the buffer's next take() or settle(): until
// then the buffer leaves those bytes as they are, and gathers the next piece elsewhere.
struct LingeringTap final : OutputTap {
  std::string_view given;
  std::string copy;  // the bytes as they were given
  int changed = 0;   // how often they had changed under the tap
  std::string seen;
  void take(std::string_view bytes) override {
    check();
    given = bytes;
    copy = bytes;
    seen.append(bytes);
  }
  void settle() override {
    check();
    given = {};
  }
  void check() {
    if (!given.empty() && std::string(given) != copy) ++changed;
  }
};

TEST(OutputBufferTest, WhatATapWasGivenStaysUntilItsNextTake) {
  SmallOutput out;
  LingeringTap tap;
  out.tap(&tap);
  for (const char* piece : {"abc", "defg", "h", "ijklmnopqrst", "uv", "wxyz"}) out.append(piece);
  out.tap(nullptr);
  EXPECT_EQ(tap.changed, 0);
  EXPECT_EQ(tap.seen, "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(out.text, tap.seen);
}

}  // namespace
}  // namespace trelis
