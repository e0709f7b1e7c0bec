/*
 * Computes SHA-256 through nettle functions that are looked up once per process, when the first
 * hasher is built. Each Sha256 owns a State that references that shared table, a nettle context
 * and a spent flag. update feeds the context, and finish yields the digest once. A load failure is
 * kept as text and never thrown: update then does nothing and finish reports the failure.
 */
#include "journal/sha256.hpp"

#include <nettle/sha2.h>

#include "io/process_library.hpp"

namespace trelis {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Lower case only, so from_hex rejects upper-case digits; -1 marks any other character.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The functions of nettle that a hash takes, loaded by the first hash of the process.
struct Nettle {
  decltype(&::nettle_sha256_init) init = nullptr;
  decltype(&::nettle_sha256_update) update = nullptr;
  decltype(&::nettle_sha256_digest) digest = nullptr;
  std::string failure;  // why the library or one of its functions could not be had
};

const Nettle& nettle() {
  // A function-local static is initialised exactly once, even when threads hash concurrently, so
  // the library is bound at most once per process.
  static const Nettle loaded = [] {
    Nettle functions;
    ProcessLibrary library(kSha256Library);
    library.bind("nettle_sha256_init", functions.init);
    library.bind("nettle_sha256_update", functions.update);
    library.bind("nettle_sha256_digest", functions.digest);
    functions.failure = library.failure();
    return functions;
  }();
  return loaded;
}

}  // namespace

std::string Sha256Digest::hex() const {
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (std::uint8_t byte : bytes) {
    hex.push_back(kHexDigits[byte >> 4]);
    hex.push_back(kHexDigits[byte & 0xf]);
  }
  return hex;
}

std::optional<Sha256Digest> Sha256Digest::from_hex(std::string_view hex) {
  Sha256Digest digest;
  if (hex.size() != 2 * digest.bytes.size()) return std::nullopt;
  for (std::size_t i = 0; i < digest.bytes.size(); ++i) {
    const int high = hex_value(hex[2 * i]);
    const int low = hex_value(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // Two digits make one byte: 'a' and 'b' give 10 << 4 | 11, which is 0xab.
    digest.bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return digest;
}

struct Sha256::State {
  const Nettle& lib = nettle();
  sha256_ctx context{};
  bool spent = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  // When loading failed, the context is left zeroed; update and finish then never reach it.
  if (state_->lib.failure.empty()) state_->lib.init(&state_->context);
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) {
  State& s = *state_;
  if (!s.lib.failure.empty() || s.spent) return;
  s.lib.update(&s.context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
}

Result<Sha256Digest> Sha256::finish() {
  State& s = *state_;
  const std::string failure = !s.lib.failure.empty() ? s.lib.failure
                              : s.spent              ? "the hasher was spent"
                                                     : "";
  if (!failure.empty())
    return std::unexpected(Error::text(failure).context("failed to compute a SHA-256"));
  Sha256Digest digest;
  s.lib.digest(&s.context, digest.bytes.size(), digest.bytes.data());
  // Marked spent so that a second finish, or an update after it, is refused rather than working on
  // a finished context.
  s.spent = true;
  return digest;
}

Result<Sha256Digest> sha256_of(std::string_view bytes) {
  Sha256 hasher;
  hasher.update(bytes);
  return hasher.finish();
}

}  // namespace trelis
