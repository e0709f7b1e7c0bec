#include "log/syslog_writer.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "io/fd.hpp"
#include "text/os_error.hpp"

namespace trelis {
namespace syslog_detail {
namespace {

constexpr int kFacility = 5;
constexpr const char* kTag = "trelis-scene";
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// A wedged log daemon must not hold the caller: a stream write waits at most this long, a
// datagram at most kDatagramWaitMs.
constexpr int kStreamWriteTimeoutMs = 200;
constexpr int kDatagramWaitMs = 20;
constexpr std::size_t kStreamBufferSize = 8192;

int severity_of(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return 7;
    case LogLevel::Info:
      return 6;
    case LogLevel::Notice:
      return 5;
    case LogLevel::Warning:
      return 4;
    default:
      return 3;  // Error, and any value above it
  }
}

// Connects a socket of `type` to `path`; returns 0 or the errno of the failure.
int connect_to(const Fd& sock, const char* path) {
  if (!sock.valid()) return errno;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof addr.sun_path) return ENAMETOOLONG;
  // NOLINTNEXTLINE(clang-analyzer-security.insecureAPI.strcpy): its length is checked above
  std::strcpy(addr.sun_path, path);
  if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return 0;
  return errno;
}

// Sends `record` as one datagram. While the daemon's queue is full, waits for room up to
// kDatagramWaitMs in all, then drops the record: a daemon that reads slowly gets every record of a
// burst, a wedged one costs the caller at most the bound.
void send_datagram(const Fd& sock, const std::string& record) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kDatagramWaitMs);
  for (;;) {
    if (::send(sock.get(), record.data(), record.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd p{sock.get(), POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return;
  }
}

// Writes `data` to a non-blocking stream, waiting a bounded time for room.
bool write_stream(const Fd& sock, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::send(sock.get(), data, size, MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{sock.get(), POLLOUT, 0};
      if (::poll(&p, 1, kStreamWriteTimeoutMs) > 0) continue;
    }
    return false;
  }
  return true;
}

// The record and its zero byte go out through a buffer of 8192 bytes, flushed at close.
void send_stream(const Fd& sock, const std::string& record) {
  std::string buffer;
  buffer.reserve(kStreamBufferSize);
  auto flush = [&] {
    bool ok = write_stream(sock, buffer.data(), buffer.size());
    buffer.clear();
    return ok;
  };
  std::string_view rest = record;
  while (!rest.empty()) {
    std::size_t take = std::min(rest.size(), kStreamBufferSize - buffer.size());
    buffer.append(rest.substr(0, take));
    rest.remove_prefix(take);
    if (buffer.size() == kStreamBufferSize && !flush()) return;
  }
  buffer.push_back('\0');
  (void)flush();  // an error while flushing at close is ignored
}

// Writes `text` to standard error without raising SIGPIPE when that is a closed pipe: a library
// must not kill its caller. SIGPIPE is blocked in this thread around the write, and one that the
// write raised is taken off before the caller's mask comes back.
void write_to_stderr(std::string_view text) {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t caller_mask;
  if (::pthread_sigmask(SIG_BLOCK, &pipe_signal, &caller_mask) != 0) return;
  sigset_t pending;
  const bool pending_before = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  while (!text.empty()) {
    ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  if (!pending_before && ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
    const timespec no_wait{};
    while (::sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &caller_mask, nullptr);
}

}  // namespace

std::string build_record(LogLevel level, std::string_view text, std::time_t now, pid_t pid) {
  std::tm tm{};
  gmtime_r(&now, &tm);
  char head[96];
  std::snprintf(head, sizeof head,
                "<%d>%s %02d %02d:%02d:%02d %s[%d]: ", kFacility * 8 + severity_of(level),
                kMonths[tm.tm_mon], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, kTag,
                static_cast<int>(pid));
  std::string record = head;
  record.append(text);
  return record;
}

void deliver(const std::string& record, std::span<const char* const> paths) {
  std::string failure = "no log socket path left to try";
  for (const char* path : paths) {
    Fd dgram(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    int err = connect_to(dgram, path);
    if (err == 0) {
      send_datagram(dgram, record);
      return;
    }
    if (err == EPROTOTYPE) {
      Fd stream(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
      err = connect_to(stream, path);
      if (err == 0) {
        send_stream(stream, record);
        return;
      }
    }
    failure = std::string("connecting to ") + path + " failed:\n    " + os_error_text(err);
    if (err != ENOENT) break;
  }
  write_to_stderr("err: could not connect to the system log daemon\n" + failure + "\n");
}

}  // namespace syslog_detail

void log_message(LogLevel level, std::string text) {
  std::string record = syslog_detail::build_record(level, text, std::time(nullptr), ::getpid());
  syslog_detail::deliver(record, syslog_detail::kSocketPaths);
}

}  // namespace trelis
