// A log daemon that takes nothing in blocks no caller: its records are dropped and every call
// returns at once. The bound checked is a generous 5 s, so that this is no timing test; the
// longest call is printed.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "log/syslog_writer.hpp"
#include "sandbox_fixture.hpp"
#include "scene_fixtures.hpp"

namespace trelis::testing {
namespace {

using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

constexpr auto kBound = std::chrono::seconds(5);

enum class Wedge {
  DatagramQueueFull,  // a datagram socket whose reader never reads, its queue full
  StreamBacklogFull,  // a stream socket that never accepts, its backlog full
  StreamNeverRead,    // a stream socket that never accepts, with room for new connections
};

const char* name_of(Wedge wedge) {
  switch (wedge) {
    case Wedge::DatagramQueueFull:
      return "datagram queue full";
    case Wedge::StreamBacklogFull:
      return "stream backlog full";
    default:
      return "stream never read";
  }
}

sockaddr_un address_of(const char* path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // NOLINTNEXTLINE(clang-analyzer-security.insecureAPI.strcpy): the tests' paths are short
  std::strcpy(addr.sun_path, path);
  return addr;
}

// A log daemon at /dev/log that reads nothing, wedged as `wedge` says; gone on destruction.
class WedgedDaemon {
 public:
  explicit WedgedDaemon(Wedge wedge) {
    bool datagram = wedge == Wedge::DatagramQueueFull;
    listener_ = ::socket(AF_UNIX, (datagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
    sockaddr_un addr = address_of("/dev/log");
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("binding /dev/log failed");
    if (!datagram && ::listen(listener_, wedge == Wedge::StreamBacklogFull ? 1 : 64) != 0)
      throw std::runtime_error("listening on /dev/log failed");
    if (wedge == Wedge::DatagramQueueFull) fill_queue(addr);
    if (wedge == Wedge::StreamBacklogFull) fill_backlog(addr);
  }
  ~WedgedDaemon() {
    for (int fd : clients_) ::close(fd);
    ::close(listener_);
    ::unlink("/dev/log");
  }
  WedgedDaemon(const WedgedDaemon&) = delete;
  WedgedDaemon& operator=(const WedgedDaemon&) = delete;

 private:
  void fill_queue(const sockaddr_un& addr) {
    int fd = client(SOCK_DGRAM, addr);
    const char record[] = "<46>Jan 01 00:00:00 filler[1]: x";
    while (::send(fd, record, sizeof record - 1, MSG_DONTWAIT) > 0) {
    }
    if (errno != EAGAIN) throw std::runtime_error("filling the datagram queue failed");
  }
  void fill_backlog(const sockaddr_un& addr) {
    for (;;) {
      int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        int err = errno;
        ::close(fd);
        if (err != EAGAIN) throw std::runtime_error("filling the backlog failed");
        return;
      }
      clients_.push_back(fd);
    }
  }
  int client(int type, const sockaddr_un& addr) {
    int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    clients_.push_back(fd);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("connecting to /dev/log failed");
    return fd;
  }

  int listener_ = -1;
  std::vector<int> clients_;
};

constexpr Wedge kWedges[] = {Wedge::DatagramQueueFull, Wedge::StreamBacklogFull,
                             Wedge::StreamNeverRead};

template <class Body>
Clock::duration time_of(Body&& body) {
  auto start = Clock::now();
  body();
  return Clock::now() - start;
}

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

class WedgedLogTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    syslog.reset();  // each test binds its own daemon at /dev/log
  }
};

// In this process: a short record and one far larger than any socket buffer.
TEST_F(WedgedLogTest, LogMessageReturnsAtOnce) {
  const std::string texts[] = {"x", std::string(4 << 20, 'y')};
  Clock::duration longest{};
  for (Wedge wedge : kWedges) {
    SCOPED_TRACE(name_of(wedge));
    WedgedDaemon daemon(wedge);
    for (const std::string& text : texts) {
      for (int i = 0; i < 3; ++i) {
        Clock::duration took{};
        (void)capture_stderr([&] { took = time_of([&] { log_message(LogLevel::Info, text); }); });
        EXPECT_LT(took, kBound) << text.size() << " bytes";
        longest = std::max(longest, took);
      }
    }
  }
  std::printf("longest log_message while the log daemon was wedged: %.1f ms\n", ms(longest));
}

// Every export, run through the call tool, each call logging at least one record.
TEST_F(WedgedLogTest, EveryLibraryCallReturnsAtOnce) {
  const Lines calls[] = {
      {"get_module_status"},
      {"get_module_status_from_conf"},
      {"set_module_status", "1"},
      {"get_attr", "nobody", "work"},
      {"set_attr", "alice", "work", "1"},
      {"set_attr", "alice", "work", "2"},
      {"remove_box", "alice", "work"},
      {"add_user_protect", "alice"},
      {"add_user_protect", "../root"},
      {"remove_user_protect", "alice"},
      {"is_user_protected", "alice"},
      {"remove_all_box"},
      {"remove_all_box_for_user", "alice"},
      {"remove_all_user_protect"},
      {"remove_all_policy"},
      {"remove_all_policy_for_user", "alice"},
  };
  sandbox->set_framework_status("1");  // no base policy: every edit deploys in full and logs
  sandbox->write_file(kPolicyText, "");
  Clock::duration longest{};
  std::string longest_call;
  for (Wedge wedge : kWedges) {
    sandbox->write_scene(box_scene());
    WedgedDaemon daemon(wedge);
    for (const Lines& args : calls) {
      SCOPED_TRACE(std::string(name_of(wedge)) + ": " + args[0]);
      RunResult result;
      Clock::duration took = time_of([&] { result = call_library(args); });
      EXPECT_EQ(result.exit_code, 0) << result.err;
      EXPECT_LT(took, kBound);
      if (took > longest) {
        longest = took;
        longest_call = std::string(name_of(wedge)) + ", " + args[0];
      }
    }
  }
  std::printf("longest library call while the log daemon was wedged: %.1f ms (%s)\n", ms(longest),
              longest_call.c_str());
}

// Every kind of program run, each logging at least one record (Info, Warning or Error).
TEST_F(WedgedLogTest, EveryProgramRunReturnsAtOnce) {
  const std::string type_mismatch =
      scene_with_variables(R"({"name": "box_list", "value": "not a list"})");
  const Lines runs[] = {
      {"config", "set", "--box-enabled", "true"},
      {"config", "get", "--box-enabled"},
      {"config", "set", "--initialized", "true", "--no-such-flag"},
      {"merge", "-b", kSceneDocument, "-a", "/etc/trelis-merge/mismatch.json", "-o",
       kSceneDocument},
      {"sync", "all"},
      {"help"},
  };
  sandbox->set_framework_status("1");
  sandbox->write_file("/etc/trelis-merge/mismatch.json", type_mismatch);
  Clock::duration longest{};
  std::string longest_run;
  for (Wedge wedge : kWedges) {
    sandbox->write_scene(box_scene());
    sandbox->write_file("/etc/trelis-scene/config.json", R"({"version": 1})");
    WedgedDaemon daemon(wedge);
    for (bool config_present : {true, false}) {
      if (!config_present) std::filesystem::remove("/etc/trelis-scene/config.json");
      for (const Lines& args : runs) {
        SCOPED_TRACE(std::string(name_of(wedge)) + ": " + args[0] +
                     (config_present ? "" : " without a configuration file"));
        Lines argv{kHalvoTool};
        argv.insert(argv.end(), args.begin(), args.end());
        RunResult result;
        Clock::duration took = time_of([&] { result = run(argv); });
        EXPECT_NE(result.exit_code, -1) << "ended by signal " << result.signal;
        EXPECT_LT(took, kBound);
        if (took > longest) {
          longest = took;
          longest_run = std::string(name_of(wedge)) + ", " + args[0];
        }
      }
    }
  }
  std::printf("longest program run while the log daemon was wedged: %.1f ms (%s)\n", ms(longest),
              longest_run.c_str());
}

}  // namespace
}  // namespace trelis::testing
