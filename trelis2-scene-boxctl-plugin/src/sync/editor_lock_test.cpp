#include "sync/editor_lock.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.hpp"

namespace trelis {
namespace {

// Not waiting at all for a lock another holds.
constexpr std::chrono::milliseconds kNoWait{0};

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

constexpr const char* kGaveUp =
    "gave up waiting for another editor of the test file: it held the lock too long";

// The lock "test.lock" in the directory "locks" of a temporary directory.
struct TestLock {
  TempDir dir;
  std::string directory = dir.file("locks");
  std::string file = directory + "/test.lock";
  LockName name{directory.c_str(), "test.lock", "the test file"};
};

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(EditorLockTest, TheLockDirectoryAndFileAreClosedToOthers) {
  TestLock lock;
  const mode_t old = ::umask(0);
  auto held = EditorLock::acquire(lock.name, kNoWait);
  ::umask(old);
  ASSERT_TRUE(held) << held.error().joined();
  EXPECT_EQ(mode_of(lock.directory), 0700u);
  EXPECT_EQ(mode_of(lock.file), 0600u);
}

// Without patience no editor waits, and nothing is logged.
TEST(EditorLockTest, ASecondEditorGetsTheLockOnlyWhenTheFirstGoes) {
  TestLock lock;
  std::optional<EditorLock> first;
  {
    auto held = EditorLock::acquire(lock.name, kNoWait);
    ASSERT_TRUE(held) << held.error().joined();
    first.emplace(std::move(*held));  // the moved-from lock releases nothing
  }
  auto second = EditorLock::acquire(lock.name, kNoWait);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().joined(), kGaveUp);
  first.reset();
  auto third = EditorLock::acquire(lock.name, kNoWait);
  EXPECT_TRUE(third) << third.error().joined();
}

std::string content_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The holder names itself in the lock file and empties it when it goes; a waiter that asks hears
// of that holder once while it waits and again when it gives up.
TEST(EditorLockTest, TheHolderNamesItselfToTheWaiters) {
  TestLock lock;
  const std::string self =
      std::to_string(::getpid()) + "\n" + fs::read_symlink("/proc/self/exe").string() + "\n";
  std::optional<EditorLock> first;
  {
    auto held = EditorLock::acquire(lock.name, kNoWait);
    ASSERT_TRUE(held) << held.error().joined();
    first.emplace(std::move(*held));
  }
  EXPECT_EQ(content_of(lock.file), self);

  std::vector<std::string> heard;
  LockWait wait;
  wait.patience = std::chrono::milliseconds(100);
  wait.notice_after = std::chrono::milliseconds(0);
  wait.waiting = [&](const LockName& name, const LockHolder& holder) {
    heard.push_back(std::string("waiting: ") + name.guards + ": " + holder.pid + " " +
                    holder.executable);
  };
  wait.gave_up = [&](const LockName& name, const LockHolder& holder) {
    heard.push_back(std::string("gave up: ") + name.guards + ": " + holder.shown());
  };
  auto second = EditorLock::acquire(lock.name, wait);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().joined(), kGaveUp);
  const std::string exe = fs::read_symlink("/proc/self/exe").string();
  const std::string pid = std::to_string(::getpid());
  EXPECT_EQ(heard, (std::vector<std::string>{
                       "waiting: the test file: " + pid + " " + exe,
                       "gave up: the test file: process " + pid + " (\"" + exe + "\")"}));

  first.reset();
  EXPECT_EQ(content_of(lock.file), "");
}

// A child forked while the lock is held shares its open file description; the lock is released
// all the same when the holder lets it go.
TEST(EditorLockTest, AForkedChildKeepsNoLock) {
  TestLock lock;
  int gate[2];
  ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
  pid_t child = -1;
  {
    auto held = EditorLock::acquire(lock.name, kNoWait);
    ASSERT_TRUE(held) << held.error().joined();
    child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      char byte;
      ::close(gate[1]);
      const ssize_t ended = ::read(gate[0], &byte, 1);  // until the parent closes the pipe
      ::_exit(ended == 0 ? 0 : 1);
    }
  }
  auto second = EditorLock::acquire(lock.name, kNoWait);
  ::close(gate[1]);
  ::close(gate[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(second) << second.error().joined();
}

// What a child process saw: the fields its editor returned and the log records it sent.
struct ChildRun {
  std::vector<std::string> fields;
  std::vector<std::string> log;
};

constexpr int kNoNamespaces = 77;

[[nodiscard]] bool write_text(const char* path, const std::string& text) {
  int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && written;
}

// Gives the calling process, which must have one thread, a user and a mount namespace of its own
// (the same user and group inside) with an empty /dev, and binds a datagram socket at /dev/log,
// where its log records then go instead of to the machine's log daemon. Returns the socket;
// exits with kNoNamespaces when the system allows no such namespace, and with 1 (the reason on
// standard error) on other failures.
int own_log_socket() {
  const std::string uid = std::to_string(::geteuid()), gid = std::to_string(::getegid());
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(kNoNamespaces);
  if (!write_text("/proc/self/setgroups", "deny") ||
      !write_text("/proc/self/uid_map", uid + " " + uid + " 1") ||
      !write_text("/proc/self/gid_map", gid + " " + gid + " 1")) {
    std::perror("mapping the user and group");
    ::_exit(1);
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", "/dev", "tmpfs", 0, "mode=0755") != 0) {
    std::perror("mounting /dev");
    ::_exit(1);
  }
  int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "/dev/log");
  if (sock < 0 || ::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    std::perror("binding /dev/log");
    ::_exit(1);
  }
  return sock;
}

// Runs `editor` in a child process whose log records reach only the test (own_log_socket).
// Returns what it saw; nothing when the system allows no namespace of one's own.
std::optional<ChildRun> run_with_own_log(const std::function<std::vector<std::string>()>& editor) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return ChildRun{};
  pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    const int sock = own_log_socket();
    std::vector<std::string> items = editor();
    items.insert(items.begin(), std::to_string(items.size()));
    char record[4096];
    for (ssize_t got; (got = ::recv(sock, record, sizeof record, MSG_DONTWAIT)) >= 0;)
      items.emplace_back(record, static_cast<std::size_t>(got));
    std::string bytes;
    for (const std::string& item : items) bytes += item + '\0';
    const bool written =
        ::write(out[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(out[1]);
  std::string bytes;
  char buffer[4096];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(got));
  ::close(out[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespaces) return std::nullopt;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  std::vector<std::string> items;
  for (std::size_t at = 0, end; (end = bytes.find('\0', at)) != std::string::npos; at = end + 1)
    items.push_back(bytes.substr(at, end - at));
  if (items.empty()) return ChildRun{};
  const auto fields = static_cast<std::ptrdiff_t>(std::stoul(items[0]));
  return ChildRun{{items.begin() + 1, items.begin() + 1 + fields},
                  {items.begin() + 1 + fields, items.end()}};
}

// An editor waits while another holds the lock, says so once in the log, and gets the lock when
// the other lets it go, or gives up after its patience. Runs in a child process, so that the
// waiting line reaches no log daemon of the machine. (How long it waits is no test's business:
// the machine may be busy.)
TEST(EditorLockTest, ASecondEditorWaitsForItsPatience) {
  struct Row {
    const char* name;
    std::chrono::milliseconds held_for;
    std::chrono::milliseconds patience;
    std::string outcome;
  };
  const Row rows[] = {
      {"the first goes while the second waits", 300ms, 10s, "acquired"},
      {"the first holds past the second's patience", 3s, 200ms, kGaveUp},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestLock lock;
    auto run = run_with_own_log([&]() -> std::vector<std::string> {
      std::optional<EditorLock> first;
      auto held = EditorLock::acquire(lock.name, kNoWait);
      if (!held) return {"first: " + held.error().joined()};
      first.emplace(std::move(*held));
      std::thread holder([&] {
        std::this_thread::sleep_for(row.held_for);
        first.reset();
      });
      auto second = EditorLock::acquire(lock.name, row.patience);
      holder.join();
      return {second ? "acquired" : second.error().joined()};
    });
    if (!run) GTEST_SKIP() << "the system allows no user and mount namespace of one's own";
    ASSERT_EQ(run->fields.size(), 1u);
    EXPECT_EQ(run->fields[0], row.outcome);
    ASSERT_EQ(run->log.size(), 1u);
    EXPECT_TRUE(run->log[0].starts_with("<46>")) << run->log[0];
    EXPECT_TRUE(run->log[0].ends_with("]: waiting for another editor of the test file"))
        << run->log[0];
  }
}

TEST(EditorLockTest, AnUnsafeLockDirectoryIsRefused) {
  struct Row {
    const char* name;
    std::function<void(const TestLock&)> make;  // leaves the lock directory unsafe
    bool needs_root;
  };
  const auto directory = [](mode_t mode) {
    return [mode](const TestLock& lock) {
      fs::create_directory(lock.directory);
      ASSERT_EQ(::chmod(lock.directory.c_str(), mode), 0);
    };
  };
  const Row rows[] = {
      {"open to the group", directory(0750), false},
      {"open to others", directory(0705), false},
      {"a link to a safe directory",
       [&](const TestLock& lock) {
         fs::create_directory(lock.dir.file("elsewhere"));
         ASSERT_EQ(::chmod(lock.dir.file("elsewhere").c_str(), 0700), 0);
         fs::create_directory_symlink("elsewhere", lock.directory);
       },
       false},
      {"a dangling link",
       [](const TestLock& lock) { fs::create_directory_symlink("missing", lock.directory); },
       false},
      {"a file", [](const TestLock& lock) { lock.dir.write("locks", ""); }, false},
      {"another user's",
       [&](const TestLock& lock) {
         directory(0700)(lock);
         ASSERT_EQ(::chown(lock.directory.c_str(), 65534, 65534), 0);
       },
       true},
  };
  const std::string user = std::to_string(::geteuid());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.needs_root && ::geteuid() != 0) GTEST_SKIP() << "making another user's needs root";
    TestLock lock;
    row.make(lock);
    auto held = EditorLock::acquire(lock.name, kNoWait);
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error().joined(),
              "refusing the lock directory " + lock.directory +
                  ": it must be a directory of user " + user +
                  " closed to group and others; remove it, or make it a directory of user " + user +
                  " with mode 0700");
    EXPECT_FALSE(fs::exists(fs::symlink_status(lock.file))) << "no lock file is made";
    EXPECT_FALSE(fs::exists(lock.dir.file("elsewhere/test.lock"))) << "nor one behind the link";
  }
}

TEST(EditorLockTest, AFailureToMakeTheLockNamesItsPath) {
  struct Row {
    const char* name;
    std::function<void(const TestLock&)> make;
    bool of_file;  // the failure names the lock file, else the lock directory
    std::string failure;
  };
  const Row rows[] = {
      {"the lock directory's parent is missing",
       [](const TestLock& lock) { fs::remove(lock.dir.path()); }, false,
       "failed to create the lock directory @: No such file or directory (os error 2)"},
      {"the lock file is a directory",
       [](const TestLock& lock) {
         fs::create_directory(lock.directory);
         ASSERT_EQ(::chmod(lock.directory.c_str(), 0700), 0);
         fs::create_directory(lock.file);
       },
       true, "failed to open the lock file @: Is a directory (os error 21)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestLock lock;
    row.make(lock);
    auto held = EditorLock::acquire(lock.name, kNoWait);
    ASSERT_FALSE(held);
    std::string failure = row.failure;
    failure.replace(failure.find('@'), 1, row.of_file ? lock.file : lock.directory);
    EXPECT_EQ(held.error().joined(), failure);
  }
}

}  // namespace
}  // namespace trelis
