// SHA-256 of the scene document and of the journal's records, through nettle (GnuTLS's library of
// cryptographic functions), which is loaded (dlopen) when the first hash is taken, so that a
// process that never writes or reads the journal does not load it; nettle rather than OpenSSL's
// libcrypto, which takes ten times as long to load and set up for the same hash.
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

// nettle's file name, as the dynamic loader finds it.
inline constexpr const char* kSha256Library = "libnettle.so.8";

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
// (OutputBuffer::tap), so that a file is hashed as it is written, with no second pass.
class Sha256 final : public OutputTap {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::string_view bytes);
  void take(std::string_view bytes) override { update(bytes); }

  // The digest of everything given. Fails when nettle could not be loaded, or the hasher was
  // spent: it is spent afterwards.
  [[nodiscard]] Result<Sha256Digest> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digest of `bytes`; fails as Sha256::finish.
[[nodiscard]] Result<Sha256Digest> sha256_of(std::string_view bytes);

}  // namespace trelis
