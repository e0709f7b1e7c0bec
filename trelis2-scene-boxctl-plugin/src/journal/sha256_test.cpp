#include "journal/sha256.hpp"

#include <string>

#include <gtest/gtest.h>

namespace trelis {
namespace {

// The digests of FIPS 180-2's examples, and of the empty text.
TEST(Sha256Test, KnownDigests) {
  struct Row {
    std::string text;
    const char* hex;
  };
  const Row rows[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.hex);
    auto digest = sha256_of(row.text);
    ASSERT_TRUE(digest) << digest.error().joined();
    EXPECT_EQ(digest->hex(), row.hex);
    EXPECT_EQ(Sha256Digest::from_hex(row.hex), *digest);
  }
  for (const char* wrong : {"", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855",
                            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b85",
                            "g3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}) {
    EXPECT_FALSE(Sha256Digest::from_hex(wrong)) << wrong;
  }
}

// A text hashed as an output buffer hands it on has the digest of the whole text.
TEST(Sha256Test, AnOutputBufferFeedsTheHasherAsItWrites) {
  StringOutput out;
  Sha256 hasher;
  out.tap(&hasher);
  std::string whole;
  for (int i = 0; i < 20000; ++i) {
    const std::string piece = "line " + std::to_string(i) + "\n";
    out.append(piece);
    whole += piece;
  }
  out.append(std::string(200000, 'x'));  // larger than the buffer: handed on at once
  whole += std::string(200000, 'x');
  out.tap(nullptr);
  auto tapped = hasher.finish();
  ASSERT_TRUE(tapped) << tapped.error().joined();
  EXPECT_EQ(*tapped, *sha256_of(whole));
  EXPECT_EQ(out.text(), whole);
}

}  // namespace
}  // namespace trelis
