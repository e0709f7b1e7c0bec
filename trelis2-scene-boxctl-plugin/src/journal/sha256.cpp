#include "journal/sha256.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>

#include "io/process_library.hpp"

namespace trelis {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The functions of libcrypto that a hash takes, loaded by the first hash of the process.
struct Crypto {
  decltype(&::EVP_MD_CTX_new) md_ctx_new = nullptr;
  decltype(&::EVP_MD_CTX_free) md_ctx_free = nullptr;
  decltype(&::EVP_sha256) sha256 = nullptr;
  decltype(&::EVP_DigestInit_ex) init = nullptr;
  decltype(&::EVP_DigestUpdate) update = nullptr;
  decltype(&::EVP_DigestFinal_ex) finish = nullptr;
  decltype(&::ERR_get_error) get_error = nullptr;
  decltype(&::ERR_error_string_n) error_string = nullptr;
  std::string failure;  // why the library or one of its functions could not be had

  // libcrypto's text for the oldest error queued in this thread (the queue then emptied), or
  // `fallback`.
  std::string error(const char* fallback) const {
    const unsigned long code = get_error();
    if (code == 0) return fallback;
    while (get_error() != 0) {
    }
    char text[256];
    error_string(code, text, sizeof text);
    return text;
  }
};

const Crypto& crypto() {
  static const Crypto loaded = [] {
    Crypto crypto;
    ProcessLibrary library(kCryptoLibrary);
    library.bind("EVP_MD_CTX_new", crypto.md_ctx_new);
    library.bind("EVP_MD_CTX_free", crypto.md_ctx_free);
    library.bind("EVP_sha256", crypto.sha256);
    library.bind("EVP_DigestInit_ex", crypto.init);
    library.bind("EVP_DigestUpdate", crypto.update);
    library.bind("EVP_DigestFinal_ex", crypto.finish);
    library.bind("ERR_get_error", crypto.get_error);
    library.bind("ERR_error_string_n", crypto.error_string);
    crypto.failure = library.failure();
    return crypto;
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
    digest.bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return digest;
}

struct Sha256::State {
  const Crypto& lib = crypto();
  EVP_MD_CTX* context = nullptr;
  std::optional<std::string> failure;  // the first step that failed

  State() {
    if (!lib.failure.empty()) {
      failure = lib.failure;
      return;
    }
    context = lib.md_ctx_new();
    if (context == nullptr) {
      failure = lib.error("EVP_MD_CTX_new failed");
    } else if (lib.init(context, lib.sha256(), nullptr) != 1) {
      failure = lib.error("EVP_DigestInit_ex failed");
    }
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (context != nullptr) lib.md_ctx_free(context);
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) {
  State& s = *state_;
  if (s.failure) return;
  if (s.lib.update(s.context, bytes.data(), bytes.size()) != 1)
    s.failure = s.lib.error("EVP_DigestUpdate failed");
}

Result<Sha256Digest> Sha256::finish() {
  State& s = *state_;
  Sha256Digest digest;
  unsigned size = 0;
  if (!s.failure &&
      (s.lib.finish(s.context, digest.bytes.data(), &size) != 1 || size != digest.bytes.size())) {
    s.failure = s.lib.error("EVP_DigestFinal_ex failed");
  }
  if (s.failure)
    return std::unexpected(Error::text(*s.failure).context("failed to compute a SHA-256"));
  s.failure = "the hasher was spent";
  return digest;
}

Result<Sha256Digest> sha256_of(std::string_view bytes) {
  Sha256 hasher;
  hasher.update(bytes);
  return hasher.finish();
}

}  // namespace trelis
