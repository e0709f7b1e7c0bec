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

}  // namespace
}  // namespace trelis
