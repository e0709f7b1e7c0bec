// What a document, a caller or an input file can make the program and the library do, and what
// they refuse: a func substitution that would grow without bound, control characters that would
// drive the administrator's terminal or split a log record, and inputs of merge that are not
// regular files.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_stamp.hpp"
#include "sandbox_fixture.hpp"
#include "scene_fixtures.hpp"
#include "sync/editor_lock.hpp"

namespace trelis::testing {
namespace {

using Lines = std::vector<std::string>;

RunResult tool(Lines args) {
  args.insert(args.begin(), kHalvoTool);
  return run(args);
}

// "LINE:COLUMN" of the last byte of the first `token` in `text`.
std::string place_of(const std::string& text, const std::string& token) {
  const std::size_t at = text.find(token);
  EXPECT_NE(at, std::string::npos) << token;
  const std::size_t last = at + token.size() - 1;
  const std::size_t line_start = text.rfind('\n', last) + 1;  // 0 on the first line
  const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<long>(last), '\n');
  return std::to_string(line) + ":" + std::to_string(last - line_start + 1);
}

// Whether `text` holds a control character other than a line break: C0, DEL, or C1 in UTF-8.
bool holds_raw_controls(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7f) return true;
    if (c == 0xc2 && i + 1 < text.size() &&
        (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80)
      return true;
  }
  return false;
}

// A scene "demo" of the box module and a module "net" with `net_variables` and one rule whose func
// is `func`.
std::string scene_with_net(const std::string& net_variables, const std::string& func) {
  return R"({
  "scene": "demo", "enabled": true, "addon": "", "priority": 5, "audit": false,
  "interactive": "disabled", "third_party": false, "version": 1,
  "modules": {
    "boxctl": {"type": "boxctl", "enabled": true, "interactive": "disabled", "modules": {},
      "rules": [],
      "variables": [)" +
         box_list_variable("") + ", " + user_protect_variable("") + R"(],
      "addon": ""},
    "net": {"type": "netctl", "enabled": true, "interactive": "notice", "modules": {},
      "rules": [{"operation": "allow", "user": "*", "subject": "*", "object": "*",
        "object_type": "file", "permission": ["read"], "func": ")" +
         func + R"(", "eval_func": ""}],
      "variables": [)" +
         net_variables + R"(],
      "addon": ""}
  }
})";
}

// 48 func variables, each holding the next one's placeholder twice: the rule's func "f(@@f1@@)"
// would double 48 times, to 2^48 copies.
std::string chained_func_scene() {
  std::string variables;
  for (int i = 1; i <= 48; ++i) {
    const std::string next = "\"@@f" + std::to_string(i + 1) + "@@\"";
    if (i > 1) variables += ",\n        ";
    variables += R"({"name": "f)" + std::to_string(i) +
                 R"(", "value": {"type": "func", "value": [)" + next + ", " + next + "]}}";
  }
  return scene_with_net(variables, "f(@@f1@@)");
}

// The command run under an address-space limit far below what the substitution would take, where
// the limit can be shown: not with AddressSanitizer (its shadow memory rules out such a limit) nor
// under emulation (the emulator shares the limit).
Lines limited(Lines command) {
#if !defined(__SANITIZE_ADDRESS__)
  if (std::getenv("TRELIS_TEST_UNDER_EMULATION") == nullptr) {
    command.insert(command.begin(),
                   {"/usr/bin/prlimit", "--as=" + std::to_string(256 << 20), "--"});
  }
#endif
  return command;
}

class HostileInput : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    sandbox->write_file(kPolicyText, "old policy text");
    sandbox->write_file(kBasePolicy, "base");
    sandbox->set_framework_status("1");
  }
};

// check, sync and a library edit refuse the document at the rule, within 256 MiB, and leave both
// files as they were; nothing is merged or deployed.
TEST_F(HostileInput, ChainedFuncVariablesAreRefusedBeforeTheyAreBuilt) {
  const std::string scene = chained_func_scene();
  ASSERT_LT(scene.size(), 8u * 1024);
  sandbox->write_scene(scene);
  const Stamp scene_stamp = stamp_of(kSceneDocument);
  const Stamp text_stamp = stamp_of(kPolicyText);
  const std::string finding =
      R"x(module "net": rule 1: func "f(@@f1@@)" holds placeholders that make func substitution )x"
      "search and build more than 16 MiB of text";

  RunResult check = run(limited({kHalvoTool, "check"}));
  EXPECT_EQ(check.exit_code, 1) << check.err;
  EXPECT_EQ(check.err, std::string(kSceneDocument) + ":" + place_of(scene, R"x("f(@@f1@@)")x") +
                           ": " + finding + "\n");

  RunResult sync = run(limited({kHalvoTool, "sync", "all"}));
  EXPECT_EQ(sync.exit_code, 1);
  EXPECT_EQ(sync.err, "refusing to compile the scene: " + finding + "\n");

  RunResult edit = run(limited({kCallTool, "--sync", "0", "add_user_protect", "alice"}));
  EXPECT_EQ(library_result(edit), 1);
  EXPECT_EQ(syslog->messages().back(), "refusing to commit the scene: " + finding);

  RunResult status = run(limited({kHalvoTool, "status", "--json"}));
  EXPECT_NE(status.out.find(R"("policy_text":"stale")"), std::string::npos) << status.out;

  EXPECT_EQ(sandbox->read_scene(), scene);
  EXPECT_EQ(sandbox->read_file(kPolicyText), "old policy text");
  EXPECT_EQ(stamp_of(kSceneDocument), scene_stamp);
  EXPECT_EQ(stamp_of(kPolicyText), text_stamp);
  EXPECT_TRUE(sandbox->journal(Standin::PluginManager).empty());
  EXPECT_TRUE(sandbox->journal(Standin::Interpreter).empty());
}

// ESC, BEL, CR, DEL and CSI (U+009B) in a user name, a module key, an unknown key and a value the
// reader refuses reach the terminal and the log escaped, through check, sync and merge -n.
TEST_F(HostileInput, ControlCharactersOfADocumentArePrintedEscaped) {
  const std::string raw = "\\u001b[2J\\u0007\\r\\u007f\\u009b";  // in JSON
  const std::string shown = R"(\u{1b}[2J\u{7}\r\u{7f}\u{9b})";   // escaped
  std::string scene = box_scene(true, "disabled", "", "\"x" + raw + "\"");
  scene.replace(scene.find(R"("scene": "demo")"), 15, R"("scene": "demo", "k)" + raw + R"(": 1)");
  scene.replace(scene.find(R"("boxctl": {)"), 11,
                R"("m)" + raw + R"(": {"type": "t", "enabled": true, "interactive": "disabled",
    "modules": {}, "rules": [], "variables": [], "addon": ""},
    "boxctl": {)");
  std::string unreadable = box_scene();
  unreadable.replace(unreadable.find(R"("interactive": "disabled")"), 25,
                     R"("interactive": "i)" + raw + R"(")");
  const std::string reading_error = "invalid interactive value i" + shown +
                                    ": failed to convert to Interactive :invalid value \"i" +
                                    shown + "\"";
  sandbox->write_file("/run/hostile.json", scene);
  sandbox->write_file("/run/unreadable.json", unreadable);

  sandbox->write_scene(box_scene());
  const std::string ordinary = sandbox->read_scene();
  const std::string key =
      R"(module "m)" + shown + R"(": key "m)" + shown + R"(" holds a carriage return)";
  struct Row {
    const char* name;
    const std::string& scene_document;
    Lines args;
    Lines expected;  // in what the command prints
  };
  const Row rows[] = {
      {"check",
       scene,
       {"check"},
       {R"(: warning: unknown key "k)" + shown + R"(")", ": " + key,
        R"(: module "boxctl": variable "user_protect": value "x)" + shown +
            R"(" holds a carriage return)"}},
      {"check of an unreadable document",
       scene,
       {"check", "/run/unreadable.json"},
       {reading_error}},
      {"sync", scene, {"sync", "all"}, {"refusing to compile the scene: " + key}},
      {"merge -n of an unreadable document",
       ordinary,
       {"merge", "-n", "-b", "/run/unreadable.json", "-a", "/run/hostile.json", "-o",
        kSceneDocument},
       {reading_error}},
      // The merged document's JSON escapes C0 controls itself; what it leaves is escaped on output.
      {"merge -n's diff",
       ordinary,
       {"merge", "-n", "-b", kSceneDocument, "-a", "/run/hostile.json", "-o", kSceneDocument},
       {R"(\u{7f}\u{9b}")"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    sandbox->write_scene(row.scene_document);
    RunResult result = tool(row.args);
    EXPECT_NE(result.exit_code, 0);
    const std::string printed = result.out + result.err;
    for (const std::string& text : row.expected) {
      EXPECT_NE(printed.find(text), std::string::npos) << text << "\nin:\n" << printed;
    }
    EXPECT_FALSE(holds_raw_controls(printed)) << printed;
  }
  for (const SyslogRecord& record : syslog->records()) {
    EXPECT_FALSE(holds_raw_controls(record.bytes)) << record.bytes;
  }
}

// A caller's user name with a line break is refused at once (-1) and logged in one line; an
// ordinary name is logged as it is on the failure paths of the bulk removals that name it (-3,
// -100).
TEST_F(HostileInput, BulkRemovalsLogACallersUserNameEscaped) {
  const std::string users_only = scene_with_variables(user_protect_variable(R"("user1")"));
  sandbox->write_scene(users_only);
  // One record for each call.
  auto records_of = [&](const Lines& args) {
    const std::size_t before = syslog->records().size();
    const int result = call(args);
    EXPECT_EQ(syslog->records().size(), before + 1);
    return result;
  };
  for (const char* function : {"remove_all_box_for_user", "remove_all_policy_for_user"}) {
    EXPECT_EQ(records_of({function, "a\nb\x1b"}), -1);
    EXPECT_EQ(syslog->messages().back(),
              R"(invalid user name "a\nb\u{1b}": it holds a control character)");
  }
  EXPECT_EQ(records_of({"remove_all_box_for_user", "user1"}), -3);
  EXPECT_EQ(syslog->messages().back(),
            "when removing box for user user1: when matching box: Variable box_list not found");

  ASSERT_EQ(::unlink(kSceneDocument), 0);
  EXPECT_EQ(records_of({"remove_all_policy_for_user", "user1"}), -100);
  EXPECT_TRUE(syslog->messages().back().starts_with(
      "failed to remove all policy for user user1: failed to read plugin policy json"));
  for (const std::string& message : syslog->messages()) {
    EXPECT_EQ(message.find("a\n"), std::string::npos) << message;
  }
}

// A name of 2 MiB, which the scene can never hold, is refused by every removal that takes one,
// at once: one short log line, nothing written, deployed or journalled.
TEST_F(HostileInput, RemovalsRefuseANameOfTwoMebibytes) {
  const std::string scene = scene_with_variables(user_protect_variable(R"("user1")"));
  sandbox->write_scene(scene);
  sandbox->set_framework_status("1");
  const std::string huge = "@repeat:2097152:n";
  const std::vector<Lines> calls = {{"remove_user_protect", huge},
                                    {"remove_box", huge, "work"},
                                    {"remove_box", "user1", huge},
                                    {"remove_all_box_for_user", huge},
                                    {"remove_all_policy_for_user", huge}};
  for (const Lines& args : calls) {
    SCOPED_TRACE(args[0]);
    const std::size_t before = syslog->all_messages().size();
    EXPECT_EQ(call(args), -1);
    const std::vector<std::string> logged = syslog->all_messages();
    ASSERT_EQ(logged.size(), before + 1);
    EXPECT_TRUE(logged.back().ends_with("...: it is longer than 255 bytes")) << logged.back();
    EXPECT_LT(logged.back().size(), 320U);
  }
  EXPECT_EQ(sandbox->read_scene(), scene);
  EXPECT_TRUE(sandbox->journal(Standin::Interpreter).empty());
  EXPECT_FALSE(std::filesystem::exists("/var/lib/trelis-scene/journal/entries"));
}

// Every input of merge is read before the scene lock is taken, and one that is not a regular file
// is refused, named with its type, without being waited on: while another editor holds the lock,
// the merge fails at once (it would wait 60 s for the lock, or for ever for a writer of the FIFO,
// which nobody opens).
TEST_F(HostileInput, MergeRefusesWhatIsNotARegularFileBeforeTakingTheLock) {
  sandbox->write_scene(box_scene());
  const std::string scene = sandbox->read_scene();
  const std::string fifo = "/run/vendor.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  sandbox->write_file("/run/add.json", box_scene(true, "disabled", "", R"("alice")"));
  auto held = EditorLock::acquire(kSceneLock);
  ASSERT_TRUE(held.has_value());

  struct Row {
    const char* name;
    Lines args;
    std::string err;
  };
  const std::string fifo_refused =
      "refusing to read " + fifo + ": it is a FIFO, not a regular file";
  const Row rows[] = {
      {"a FIFO given with -a",
       {"-v", "-b", kSceneDocument, "-a", "/run/add.json", "-a", fifo},
       "failed to load to_add policy: " + fifo_refused + "\nmerge: " + fifo +
           " was given with -a\n"},
      {"a character device given with -a",
       {"-b", kSceneDocument, "-a", "/dev/null"},
       "failed to load to_add policy: refusing to read /dev/null: it is a character device, not "
       "a regular file\n"},
      {"a FIFO given with -b", {"-n", "-b", fifo, "-a", "/run/add.json"}, fifo_refused + "\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Lines argv{"/usr/bin/timeout", "30", kHalvoTool, "merge"};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    argv.insert(argv.end(), {"-o", kSceneDocument});
    RunResult result = run(argv);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(sandbox->read_scene(), scene);
  }
  for (const std::string& message : syslog->messages()) {
    EXPECT_FALSE(message.starts_with("waiting for another editor")) << message;
  }
  struct stat st {};
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
}  // namespace trelis::testing
