// A stand-in log daemon: a Unix socket that keeps every record sent to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelis::testing {

enum class SocketKind { Datagram, Stream };

// The scene journal's own records ("journal: ..."), which every change of the scene adds to the
// records of the change itself: left out of records() and messages(), so that a test sees the
// records that the change's own code writes, or kept there.
enum class JournalRecords { LeftOut, Kept };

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
  explicit SyslogCatcher(SocketKind kind = SocketKind::Datagram, std::string path = "/dev/log",
                         JournalRecords journal = JournalRecords::LeftOut);
  SyslogCatcher(const SyslogCatcher&) = delete;
  SyslogCatcher& operator=(const SyslogCatcher&) = delete;
  ~SyslogCatcher();

  // Every record received so far, in arrival order (reads what is pending first), but the
  // journal's own when they are left out.
  [[nodiscard]] const std::vector<SyslogRecord>& records();
  // The text after the first "]: " of each of those records (the whole record when there is none).
  [[nodiscard]] std::vector<std::string> messages();
  // The same of every record received, the journal's own included.
  [[nodiscard]] std::vector<std::string> all_messages();

  const std::string& path() const { return path_; }

 private:
  struct Connection {
    int fd;
    std::string pending;
  };
  void receive();
  void receive_datagrams();
  void receive_streams();
  void keep(SyslogRecord record);

  SocketKind kind_;
  std::string path_;
  JournalRecords journal_;
  int fd_ = -1;
  std::vector<Connection> connections_;
  std::vector<SyslogRecord> records_;  // what records() shows
  std::vector<SyslogRecord> all_;
};

// Splits a record into its fields; nullopt when it does not have the record's shape.
[[nodiscard]] std::optional<ParsedRecord> parse_record(std::string_view record);

}  // namespace trelis::testing
