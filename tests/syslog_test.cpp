// The log writer, called in this process, through the real fixed socket paths.
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "log/syslog_writer.hpp"
#include "sandbox_fixture.hpp"
#include "scene_fixtures.hpp"

namespace fs = std::filesystem;
using namespace trelis::testing;
using trelis::log_message;
using trelis::LogLevel;

namespace {

std::string timestamp_at(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%b %d %H:%M:%S", &tm);  // the C locale: "Dec 05 09:07:03"
  return buf;
}

// The records "<priority>" + timestamp + " trelis-scene[pid]: " + text that a call made between
// `before` and `after` may have sent (one per second in between).
std::vector<std::string> expected_records(int priority, const std::string& text, std::time_t before,
                                          std::time_t after) {
  std::vector<std::string> records;
  for (std::time_t t = before; t <= after; ++t) {
    records.push_back("<" + std::to_string(priority) + ">" + timestamp_at(t) + " trelis-scene[" +
                      std::to_string(::getpid()) + "]: " + text);
  }
  return records;
}

// Logs `text` and checks the one record that arrived at `catcher`, byte for byte.
void expect_one_record(SyslogCatcher& catcher, LogLevel level, int priority,
                       const std::string& text) {
  std::time_t before = std::time(nullptr);
  log_message(level, text);
  std::time_t after = std::time(nullptr);
  const auto& records = catcher.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_THAT(expected_records(priority, text, before, after),
              ::testing::Contains(records[0].bytes));
}

// Leaves a socket file at `path` that nobody listens on: connecting to it is refused.
void make_dead_socket(const char* path) {
  int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // NOLINTNEXTLINE(clang-analyzer-security.insecureAPI.strcpy): the tests' paths are short
  std::strcpy(addr.sun_path, path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
}

using SyslogWriter = SandboxTest;

TEST_F(SyslogWriter, InfoRecordIsOneDatagramWithTheExactBytes) {
  expect_one_record(*syslog, LogLevel::Info, 46, "x");
  EXPECT_FALSE(syslog->records()[0].zero_terminated);
}

TEST_F(SyslogWriter, LevelsMapToFacilityFiveSeverities) {
  struct Row {
    unsigned level;
    int priority;
  };
  for (Row row : {Row{0, 47}, Row{1, 46}, Row{2, 45}, Row{3, 44}, Row{4, 43}, Row{9, 43}}) {
    SCOPED_TRACE("level " + std::to_string(row.level));
    syslog.reset();
    syslog.emplace();
    expect_one_record(*syslog, static_cast<LogLevel>(row.level), row.priority, "level");
  }
}

TEST_F(SyslogWriter, TextIsSentUnchanged) {
  for (std::string text : {std::string(""), std::string("two\nlines\n"), std::string("a: b ]: c"),
                           std::string(3000, 'y')}) {
    SCOPED_TRACE(text.substr(0, 20));
    syslog.reset();
    syslog.emplace();
    expect_one_record(*syslog, LogLevel::Info, 46, text);
  }
}

TEST_F(SyslogWriter, DayOfMonthIsZeroPaddedUtc) {
  std::time_t before = std::time(nullptr);
  log_message(LogLevel::Info, "t");
  auto parsed = parse_record(syslog->records().at(0).bytes);
  ASSERT_TRUE(parsed);
  // Shape "Mmm dd hh:mm:ss" with two-digit fields, whatever today's date is.
  ASSERT_EQ(parsed->timestamp.size(), 15u);
  EXPECT_NE(parsed->timestamp[4], ' ');
  EXPECT_EQ(parsed->timestamp.substr(0, 6), timestamp_at(before).substr(0, 6));
}

TEST_F(SyslogWriter, StreamSocketGetsTheRecordAndAZeroByte) {
  syslog.reset();
  syslog.emplace(SocketKind::Stream);
  expect_one_record(*syslog, LogLevel::Warning, 44, "on a stream");
  EXPECT_TRUE(syslog->records()[0].zero_terminated);
}

TEST_F(SyslogWriter, MissingPathsAreSkippedInOrder) {
  syslog.reset();
  for (const char* path : {"/var/run/syslog", "/var/run/log"}) {
    SCOPED_TRACE(path);
    SyslogCatcher catcher(SocketKind::Datagram, path);
    expect_one_record(catcher, LogLevel::Info, 46, "next path");
  }
}

TEST_F(SyslogWriter, EarlierPathWins) {
  SyslogCatcher later(SocketKind::Datagram, "/var/run/syslog");
  log_message(LogLevel::Info, "first");
  EXPECT_EQ(syslog->messages(), std::vector<std::string>{"first"});
  EXPECT_TRUE(later.records().empty());
}

TEST_F(SyslogWriter, NoSocketAtAllPrintsErrAndReturns) {
  syslog.reset();
  fs::remove("/var/run/syslog");
  fs::remove("/var/run/log");
  std::string err = capture_stderr([] { log_message(LogLevel::Info, "lost"); });
  EXPECT_TRUE(err.starts_with("err: ")) << err;
  EXPECT_TRUE(err.ends_with("\n")) << err;
  EXPECT_NE(err.find('\n'), err.size() - 1) << "the description spans several lines: " << err;
}

// A caller whose standard error is a pipe nobody reads any more: the diagnostic cannot be
// written, and the caller is not killed by SIGPIPE for it.
TEST_F(SyslogWriter, ACallerWithABrokenStandardErrorLives) {
  syslog.reset();
  fs::remove("/var/run/syslog");
  fs::remove("/var/run/log");
  RunResult called = run({kCallTool, "get_module_status_from_conf"}, ErrorOutput::ClosedPipe);
  EXPECT_EQ(called.signal, 0);
  EXPECT_EQ(called.exit_code, 0);
  EXPECT_EQ(called.out, "-100\n");
}

TEST_F(SyslogWriter, RefusedConnectionStopsTheSearch) {
  syslog.reset();
  make_dead_socket("/dev/log");
  SyslogCatcher later(SocketKind::Datagram, "/var/run/syslog");
  std::string err = capture_stderr([] { log_message(LogLevel::Info, "refused"); });
  EXPECT_TRUE(err.starts_with("err: ")) << err;
  EXPECT_TRUE(later.records().empty());
}

TEST_F(SyslogWriter, SuccessPrintsNothingOnStandardError) {
  EXPECT_EQ(capture_stderr([] { log_message(LogLevel::Info, "quiet"); }), "");
  EXPECT_EQ(syslog->messages(), std::vector<std::string>{"quiet"});
}

// A log daemon at /dev/log that reads one datagram a millisecond, as a busy daemon does, until
// the test stops it; what it read is handed over by stop().
class SlowDaemon {
 public:
  SlowDaemon() {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, "/dev/log");
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("binding /dev/log failed");
    reader_ = std::thread([this] {
      char buffer[65536];
      for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 100) == 0 && stopping_) return;
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) records_.emplace_back(buffer, static_cast<std::size_t>(n));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~SlowDaemon() {
    if (reader_.joinable()) stop();
    ::close(fd_);
    ::unlink("/dev/log");
  }
  // Reads what is still queued, then stops; every record received.
  std::vector<std::string> stop() {
    stopping_ = true;
    reader_.join();
    return records_;
  }

 private:
  int fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread reader_;
  std::vector<std::string> records_;
};

// A merge that logs 150 warnings at once, against a daemon that takes a millisecond a record and
// a queue of 10 datagrams (the system's default): every record arrives.
TEST_F(SyslogWriter, ABurstAgainstASlowDaemonLosesNoRecord) {
  syslog.reset();
  std::string base, add;
  for (int i = 0; i < 150; ++i) {
    base += std::string(i ? "," : "") + R"({"name": "v)" + std::to_string(i) +
            R"(", "value": {"type": "username", "value": []}})";
    add += std::string(i ? "," : "") + R"({"name": "v)" + std::to_string(i) + R"(", "value": "x"})";
  }
  sandbox->write_scene(scene_with_variables(base));
  sandbox->write_file("/run/base.json", scene_with_variables(base));
  sandbox->write_file("/run/add.json", scene_with_variables(add));
  SlowDaemon daemon;
  RunResult merged = run({kHalvoTool, "merge", "-b", "/run/base.json", "-a", "/run/add.json", "-o",
                          "/etc/trelis-scene/scene/qel_boxctl.json"});
  EXPECT_EQ(merged.exit_code, 0) << merged.err;
  const std::vector<std::string> records = daemon.stop();
  std::size_t warnings = 0;
  for (const std::string& record : records) {
    if (record.find("skip merging variables differ in type at demo.boxctl.v") != std::string::npos)
      ++warnings;
  }
  EXPECT_EQ(warnings, 150u);
}

}  // namespace
