// SHA-256 of the scene's files, through OpenSSL's libcrypto: the digest, its hexadecimal form,
// and an incremental hasher that an output buffer feeds while a file is written.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "io/output_buffer.hpp"

namespace trelis {

struct Sha256Digest {
  std::array<std::uint8_t, 32> bytes{};

  // 64 lower-case hexadecimal digits.
  std::string hex() const;
  // The digest of 64 hexadecimal digits (lower case); none for anything else.
  static std::optional<Sha256Digest> from_hex(std::string_view hex);

  bool operator==(const Sha256Digest&) const = default;
  auto operator<=>(const Sha256Digest&) const = default;
};

// Hashes what it is given, piece by piece: update(), or as an output buffer's tap
// (OutputBuffer::tap), so that a file is hashed as it is written, with no second pass. As a tap,
// it hashes a text longer than one buffer in a thread of its own, beside the writer (sha256.cpp).
class Sha256 final : public OutputTap {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::string_view bytes);
  void take(std::string_view bytes) override;
  void settle() override;

  // The digest of everything given. Fails when libcrypto failed at any step (out of memory, no
  // SHA-256 in its providers), with its error text. The hasher is spent afterwards.
  [[nodiscard]] Result<Sha256Digest> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digest of `bytes`; fails as Sha256::finish.
[[nodiscard]] Result<Sha256Digest> sha256_of(std::string_view bytes);

// The digest of everything that can be read from the open file `fd` (from where it stands),
// read in pieces of 1 MiB. Fails with the I/O error, naming `path`, or as Sha256::finish.
[[nodiscard]] Result<Sha256Digest> sha256_of_file(int fd, const std::string& path);

}  // namespace trelis
