#include "journal/sha256.hpp"

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace trelis {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::size_t kReadPiece = std::size_t{1} << 20;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// libcrypto's text for the oldest error queued in this thread (then cleared), or `fallback`.
std::string crypto_error(const char* fallback) {
  const unsigned long code = ::ERR_get_error();
  ::ERR_clear_error();
  if (code == 0) return fallback;
  char text[256];
  ::ERR_error_string_n(code, text, sizeof text);
  return text;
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

// The hash's state, and the thread that hashes the pieces a tap hands on while the writer drains
// them and gathers the next: started at a tap's second piece (a text longer than one buffer),
// never for a short text or for update(); when it cannot be started, the pieces are hashed in the
// caller's thread. It blocks every signal, so that the program's signals go to its own threads,
// and it is joined when the hasher goes.
struct Sha256::State {
  EVP_MD_CTX* context = nullptr;
  std::optional<std::string> failure;  // the first step of libcrypto that failed
  bool out_of_memory = false;          // the thread could not record a failure
  std::size_t pieces_taken = 0;
  bool thread_refused = false;  // the thread could not be started: the caller hashes every piece

  std::mutex mutex;
  std::condition_variable changed;
  std::optional<std::string_view> piece;  // handed to the thread and not hashed yet
  bool stopping = false;
  std::thread thread;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    stop();
    ::EVP_MD_CTX_free(context);
  }

  // In the caller's thread only while no piece is with the thread; `failure` is then the
  // caller's to read, the mutex having ordered the thread's writes before.
  void digest(std::string_view bytes) {
    if (failure || out_of_memory) return;
    if (::EVP_DigestUpdate(context, bytes.data(), bytes.size()) != 1)
      failure = crypto_error("EVP_DigestUpdate failed");
  }

  bool start() {
    sigset_t all;
    sigset_t caller;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &caller);
    try {
      thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // No thread to be had: the caller hashes.
    }
    ::pthread_sigmask(SIG_SETMASK, &caller, nullptr);
    thread_refused = !thread.joinable();
    return !thread_refused;
  }

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return piece.has_value() || stopping; });
      if (!piece) return;
      const std::string_view bytes = *piece;
      lock.unlock();
      // Nothing may leave the thread: an exception there would end the caller's process.
      try {
        digest(bytes);
      } catch (...) {
        out_of_memory = true;
      }
      lock.lock();
      piece.reset();
      changed.notify_all();
    }
  }

  void hand(std::string_view bytes) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return !piece.has_value(); });
    piece = bytes;
    changed.notify_all();
  }

  void settle() {
    if (!thread.joinable()) return;
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return !piece.has_value(); });
  }

  void stop() {
    if (!thread.joinable()) return;
    {
      const std::lock_guard lock(mutex);
      stopping = true;
    }
    changed.notify_all();
    thread.join();
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->context = ::EVP_MD_CTX_new();
  if (state_->context == nullptr) {
    state_->failure = crypto_error("EVP_MD_CTX_new failed");
  } else if (::EVP_DigestInit_ex(state_->context, ::EVP_sha256(), nullptr) != 1) {
    state_->failure = crypto_error("EVP_DigestInit_ex failed");
  }
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) {
  state_->settle();
  state_->digest(bytes);
}

void Sha256::take(std::string_view bytes) {
  State& s = *state_;
  if (s.pieces_taken++ == 0 || s.thread_refused || (!s.thread.joinable() && !s.start())) {
    s.digest(bytes);
    return;
  }
  s.hand(bytes);
}

void Sha256::settle() {
  state_->settle();
}

Result<Sha256Digest> Sha256::finish() {
  state_->stop();
  if (state_->out_of_memory && !state_->failure) state_->failure = "out of memory";
  Sha256Digest digest;
  unsigned size = 0;
  if (!state_->failure && (::EVP_DigestFinal_ex(state_->context, digest.bytes.data(), &size) != 1 ||
                           size != digest.bytes.size())) {
    state_->failure = crypto_error("EVP_DigestFinal_ex failed");
  }
  if (state_->failure) {
    return std::unexpected(Error::text(*state_->failure).context("failed to compute a SHA-256"));
  }
  state_->failure = "the hasher was spent";
  return digest;
}

Result<Sha256Digest> sha256_of(std::string_view bytes) {
  Sha256 hasher;
  hasher.update(bytes);
  return hasher.finish();
}

Result<Sha256Digest> sha256_of_file(int fd, const std::string& path) {
  Sha256 hasher;
  auto piece = std::make_unique_for_overwrite<char[]>(kReadPiece);
  for (;;) {
    const ssize_t n = ::read(fd, piece.get(), kReadPiece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(Error::io(errno, "read", path));
    if (n == 0) return hasher.finish();
    hasher.update({piece.get(), static_cast<std::size_t>(n)});
  }
}

}  // namespace trelis
