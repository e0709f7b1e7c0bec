// The records reach a real log daemon and parse there as meant: rsyslog (Debian's rsyslogd),
// started in the sandbox with a configuration of its own, listens on /dev/log and writes every
// record's parsed fields to a file.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sandbox_fixture.hpp"
#include "scene_fixtures.hpp"

namespace trelis::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRsyslogd = "/usr/sbin/rsyslogd";
constexpr const char* kConfig = "/etc/trelis-rsyslog-test/rsyslog.conf";
constexpr const char* kWorkDir = "/run/rsyslog-test";
constexpr const char* kRecords = "/run/rsyslog-test/records.log";

// One line per record: the tag, then what rsyslog parsed out of it, the message last.
constexpr const char* kConfigText = R"(global(workDirectory="/run/rsyslog-test")
module(load="imuxsock" SysSock.Name="/dev/log")
template(name="fields" type="string"
         string="%syslogtag%|%programname%|%procid%|%syslogfacility%|%syslogseverity%|%msg%\n")
*.* action(type="omfile" file="/run/rsyslog-test/records.log" template="fields")
)";

// A record as rsyslog parsed it.
struct ParsedByRsyslog {
  std::string tag, program, procid, facility, severity, message;
};

// The lines of the records file; rsyslog keeps the blank after "]:" in front of the message,
// which is dropped here.
std::vector<ParsedByRsyslog> parsed_records() {
  std::vector<ParsedByRsyslog> records;
  if (!fs::exists(kRecords)) return records;
  std::ifstream in(kRecords);
  for (std::string line; std::getline(in, line);) {
    ParsedByRsyslog r;
    std::istringstream fields(line);
    std::getline(fields, r.tag, '|');
    std::getline(fields, r.program, '|');
    std::getline(fields, r.procid, '|');
    std::getline(fields, r.facility, '|');
    std::getline(fields, r.severity, '|');
    std::getline(fields, r.message);
    if (r.message.starts_with(' ')) r.message.erase(0, 1);
    records.push_back(r);
  }
  return records;
}

// rsyslogd running in the foreground with kConfig; stopped (SIGTERM, then waited for) when the
// object goes.
class Rsyslog {
 public:
  Rsyslog() {
    fs::create_directories(kWorkDir);
    pid_ = ::fork();
    if (pid_ == 0) {
      int out = ::open("/run/rsyslog-test/rsyslogd.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::execl(kRsyslogd, kRsyslogd, "-n", "-f", kConfig, "-i", "/run/rsyslog-test/rsyslogd.pid",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Rsyslog() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  Rsyslog(const Rsyslog&) = delete;
  Rsyslog& operator=(const Rsyslog&) = delete;

  // Waits up to 10 s for /dev/log to appear; false when it does not.
  bool listening() const {
    for (int i = 0; i < 100; ++i) {
      struct stat st {};
      if (::stat("/dev/log", &st) == 0 && S_ISSOCK(st.st_mode)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
};

// Runs `program` through a shell that prints its own process id and then becomes the program,
// so the id printed is the caller's. Returns that id.
std::string run_with_pid(const std::string& program, const std::string& args) {
  RunResult result = run({"/bin/bash", "-c", "echo $$; exec " + program + " " + args});
  return result.out.substr(0, result.out.find('\n'));
}

std::string call_with_pid(const std::string& args) {
  return run_with_pid(kCallTool, args);
}

// The records of programs tagged "trelis-scene", once `count` of them arrived (10 s at most),
// but the scene journal's own.
std::vector<ParsedByRsyslog> wait_for_records(std::size_t count) {
  std::vector<ParsedByRsyslog> ours;
  for (int i = 0; i < 100; ++i) {
    ours.clear();
    for (const ParsedByRsyslog& r : parsed_records()) {
      if (r.program == "trelis-scene" && !r.message.starts_with("journal: ")) ours.push_back(r);
    }
    if (ours.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return ours;
}

// A record that a program sent: the process id it was sent from, its severity and its text.
struct SentRecord {
  std::string pid;
  const char* severity;
  std::string message;
};

// Waits for as many records as `sent` holds and expects each, in order, as rsyslog parsed it:
// tagged "trelis-scene[PID]:", facility 5, the given severity and text.
void expect_parsed(const std::vector<SentRecord>& sent) {
  std::vector<ParsedByRsyslog> records = wait_for_records(sent.size());
  ASSERT_EQ(records.size(), sent.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(sent[i].message);
    EXPECT_EQ(records[i].tag, "trelis-scene[" + sent[i].pid + "]:");
    EXPECT_EQ(records[i].procid, sent[i].pid);
    EXPECT_EQ(records[i].facility, "5");
    EXPECT_EQ(records[i].severity, sent[i].severity);
    EXPECT_EQ(records[i].message, sent[i].message);
  }
}

class RsyslogTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    syslog.reset();  // rsyslog takes /dev/log
    ASSERT_TRUE(fs::exists(kRsyslogd)) << "rsyslogd is missing: run scripts/install-deps.sh";
    sandbox->write_file(kConfig, kConfigText);
  }
};

TEST_F(RsyslogTest, ParsesTheLibrarysRecords) {
  sandbox->write_scene(box_scene());
  sandbox->write_file(kPolicyText, "");
  sandbox->set_framework_status("1");  // no base policy: a full deployment, logged
  Rsyslog daemon;
  ASSERT_TRUE(daemon.listening());

  const std::string refused = call_with_pid("set_attr alice work 2");
  const std::string deployed = call_with_pid("set_attr alice work 1");

  expect_parsed({{refused, "6", "invalid box attr: 2"},
                 {deployed, "6", "os arch: aarch64 Desktop"},
                 {deployed, "6", "deploy policy ok"}});
}

// The program's records: Info for the merge it runs, Warning for what the merge skips, Error for
// a failed command. rsyslog writes the line breaks of a record as "#012".
TEST_F(RsyslogTest, ParsesTheProgramsRecords) {
  sandbox->write_scene(box_scene());
  sandbox->write_file("/etc/trelis-merge/mismatch.json",
                      scene_with_variables(R"({"name": "box_list", "value": "not a list"})"));
  Rsyslog daemon;
  ASSERT_TRUE(daemon.listening());

  const std::string merged =
      run_with_pid(kHalvoTool, std::string("merge -b ") + kSceneDocument +
                                   " -a /etc/trelis-merge/mismatch.json -o " + kSceneDocument);
  const std::string failed = run_with_pid(kHalvoTool, "config set --box-enabled true");

  expect_parsed({
      {merged, "6",
       std::string("running merge command: ") + kSceneDocument +
           " + [\"/etc/trelis-merge/mismatch.json\"] => " + kSceneDocument},
      {merged, "4", "skip merging variables differ in type at demo.boxctl.box_list"},
      {failed, "3",
       "failed to run command: failed to load config from file#012#012Caused by:#012    No such "
       "file or directory (os error 2)"},
  });
}

}  // namespace
}  // namespace trelis::testing
