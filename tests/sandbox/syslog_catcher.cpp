/*
 * Collects what log clients send to one Unix socket. Every public reader first drains pending
 * input without blocking: a datagram socket yields one record per recv, and a stream socket
 * accepts waiting connections and cuts each one's buffered bytes at zero bytes. Each record then
 * goes through keep(), which files it in all_, and in records_ too unless it is a journal record
 * being left out. parse_record, apart from the socket, splits one record's text into its fields.
 */
#include "syslog_catcher.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace trelis::testing {
namespace {

// One datagram is read into a buffer of 1 << 20 = 1048576 bytes; recv drops any bytes of a longer
// datagram beyond that.
constexpr std::size_t kMaxDatagram = 1 << 20;

// The text after the first "]: " of a record (the whole record when there is none).
std::string message_of(const SyslogRecord& record) {
  auto at = record.bytes.find("]: ");
  return at == std::string::npos ? record.bytes : record.bytes.substr(at + 3);
}

std::vector<std::string> messages_of(const std::vector<SyslogRecord>& records) {
  std::vector<std::string> texts;
  for (const SyslogRecord& record : records) texts.push_back(message_of(record));
  return texts;
}

}  // namespace

SyslogCatcher::SyslogCatcher(SocketKind kind, std::string path, JournalRecords journal)
    : kind_(kind), path_(std::move(path)), journal_(journal) {
  int type = kind == SocketKind::Datagram ? SOCK_DGRAM : SOCK_STREAM;
  // Non-blocking, so every receive loop ends when recv or accept4 reports nothing pending instead
  // of waiting.
  fd_ = ::socket(AF_UNIX, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path also needs room for the terminating zero copied below, so a path as long as sun_path
  // is refused.
  if (path_.size() >= sizeof addr.sun_path) {
    ::close(fd_);
    throw std::runtime_error("syslog catcher path too long: " + path_);
  }
  std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      (kind == SocketKind::Stream && ::listen(fd_, 128) != 0)) {
    int err = errno;
    ::close(fd_);
    throw std::runtime_error("binding the syslog catcher at " + path_ + ": " + std::strerror(err));
  }
}

// Closes the open stream connections and the listening socket, then removes the socket file so
// that the path can be bound again.
SyslogCatcher::~SyslogCatcher() {
  for (const Connection& c : connections_) ::close(c.fd);
  ::close(fd_);
  ::unlink(path_.c_str());
}

void SyslogCatcher::receive() {
  if (kind_ == SocketKind::Datagram) {
    receive_datagrams();
  } else {
    receive_streams();
  }
}

void SyslogCatcher::keep(SyslogRecord record) {
  // A record counts as the journal's when its message, the part after the first "]: ", begins with
  // "journal: ".
  const bool journal_record = message_of(record).starts_with("journal: ");
  if (!journal_record || journal_ == JournalRecords::Kept) records_.push_back(record);
  all_.push_back(std::move(record));
}

const std::vector<SyslogRecord>& SyslogCatcher::records() {
  receive();
  return records_;
}

std::vector<std::string> SyslogCatcher::messages() {
  return messages_of(records());
}

std::vector<std::string> SyslogCatcher::all_messages() {
  receive();
  return messages_of(all_);
}

void SyslogCatcher::receive_datagrams() {
  std::string buf(kMaxDatagram, '\0');
  for (;;) {
    ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
    // Any error ends the drain, EAGAIN included; a zero-length datagram still becomes an empty
    // record.
    if (n < 0) return;  // EAGAIN: nothing more pending
    keep(SyslogRecord{buf.substr(0, static_cast<std::size_t>(n)), false});
  }
}

void SyslogCatcher::receive_streams() {
  for (;;) {
    int conn = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (conn < 0) break;
    connections_.push_back(Connection{conn, {}});
  }
  char buf[4096];
  for (auto it = connections_.begin(); it != connections_.end();) {
    bool closed = false;
    // Reads until the connection has nothing pending; EINTR retries, and end of file or any other
    // error marks the connection closed.
    for (;;) {
      ssize_t n = ::recv(it->fd, buf, sizeof buf, 0);
      if (n > 0) {
        it->pending.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
      break;
    }
    std::size_t zero;
    // Complete records are cut at each zero byte: pending bytes a, zero, b give the record "a"
    // with zero_terminated set and keep "b" for later reads.
    while ((zero = it->pending.find('\0')) != std::string::npos) {
      keep(SyslogRecord{it->pending.substr(0, zero), true});
      it->pending.erase(0, zero + 1);
    }
    if (!closed) {
      ++it;
      continue;
    }
    // Bytes left when the peer has closed form one last record without zero_terminated.
    if (!it->pending.empty()) keep(SyslogRecord{std::move(it->pending), false});
    ::close(it->fd);
    it = connections_.erase(it);
  }
}

std::optional<ParsedRecord> parse_record(std::string_view record) {
  ParsedRecord parsed;
  if (!record.starts_with('<')) return std::nullopt;
  record.remove_prefix(1);
  auto [end, ec] = std::from_chars(record.data(), record.data() + record.size(), parsed.priority);
  // The priority digits must be followed by '>', so "<46x" and "<>" give nullopt.
  if (ec != std::errc() || end == record.data() + record.size() || *end != '>') return std::nullopt;
  record.remove_prefix(static_cast<std::size_t>(end - record.data()) + 1);
  constexpr std::size_t kTimestampSize = 15;  // "Dec 05 09:07:03"
  // The timestamp is exactly 15 characters followed by a space; "Dec 5 09:07:03 t" has 't' at
  // index 15 and is refused.
  if (record.size() < kTimestampSize + 1 || record[kTimestampSize] != ' ') return std::nullopt;
  parsed.timestamp = record.substr(0, kTimestampSize);
  record.remove_prefix(kTimestampSize + 1);
  auto open = record.find('[');
  if (open == std::string_view::npos) return std::nullopt;
  parsed.tag = record.substr(0, open);
  record.remove_prefix(open + 1);
  auto [pid_end, pid_ec] =
      std::from_chars(record.data(), record.data() + record.size(), parsed.pid);
  if (pid_ec != std::errc()) return std::nullopt;
  record.remove_prefix(static_cast<std::size_t>(pid_end - record.data()));
  // Only "]: " may follow the pid, so "t[1] x" fails here.
  if (!record.starts_with("]: ")) return std::nullopt;
  record.remove_prefix(3);
  parsed.text = record;
  return parsed;
}

}  // namespace trelis::testing
