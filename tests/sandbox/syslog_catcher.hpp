// A stand-in log daemon: a Unix socket that keeps every record sent to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelis::testing {

enum class SocketKind { Datagram, Stream };

struct SyslogRecord {
  std::string bytes;             // the record as received, without a terminating zero byte
  bool zero_terminated = false;  // stream only: a zero byte followed the record
};

// The fields of "<46>Dec 05 09:07:03 trelis-scene[4711]: text".
struct ParsedRecord {
  int priority = 0;
  std::string timestamp;  // "Dec 05 09:07:03"
  std::string tag;        // "trelis-scene"
  long pid = 0;
  std::string text;  // everything after "]: "
};

// Binds a socket of `kind` at `path` (which must not exist) and collects what arrives. Each
// datagram is one record; on a stream, every connection is split at its zero bytes, and bytes
// left over when the peer closes make a record without zero_terminated. The socket file is
// removed again on destruction.
class SyslogCatcher {
 public:
  // Throws std::runtime_error when the socket cannot be created or bound.
  explicit SyslogCatcher(SocketKind kind = SocketKind::Datagram, std::string path = "/dev/log");
  SyslogCatcher(const SyslogCatcher&) = delete;
  SyslogCatcher& operator=(const SyslogCatcher&) = delete;
  ~SyslogCatcher();

  // Every record received so far, in arrival order (reads what is pending first).
  [[nodiscard]] const std::vector<SyslogRecord>& records();
  // The text after the first "]: " of each record (the whole record when there is none).
  [[nodiscard]] std::vector<std::string> messages();

  const std::string& path() const { return path_; }

 private:
  struct Connection {
    int fd;
    std::string pending;
  };
  void receive_datagrams();
  void receive_streams();

  SocketKind kind_;
  std::string path_;
  int fd_ = -1;
  std::vector<Connection> connections_;
  std::vector<SyslogRecord> records_;
};

// Splits a record into its fields; nullopt when it does not have the record's shape.
[[nodiscard]] std::optional<ParsedRecord> parse_record(std::string_view record);

}  // namespace trelis::testing
