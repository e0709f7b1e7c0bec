// The plug-in loaded as the scene plug-in manager host loads it, with the real library behind
// it: through the host program at a permitted path (the library checks the path of the process
// the plug-in runs in), and in this process for what needs no permitted caller.
#include <dlfcn.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "sandbox_fixture.hpp"
#include "scene_fixtures.hpp"

namespace trelis::testing {
namespace {

using Lines = std::vector<std::string>;

// The host program at a permitted and at a refused path (replacing the call tool there).
constexpr const char* kHost = kCallTool;
// Drives the boxctl plug-in's operations end to end. Most tests run a host program, installed at a
// permitted path and at a refused one, with an operation name and two GVariant texts, then compare
// its printed reply with one built by reply(). SetUp installs both hosts, empties the policy text,
// marks the framework active and writes a scene with boxes for alice and bob and alice protected,
// so every test starts from that state. Besides the reply, tests inspect the saved scene, syslog
// and the interpreter and plug-in manager journals to show which requests reach the library. The
// last tests load the plug-in with dlopen in this process to check GVariant reference ownership,
// and run a memory probe to check exception handling.
constexpr const char* kRefusedHost = kRefusedCallTool;

// The default addon: scene "sm" with sync 1. The edit tests show that sync 1 saves the scene and
// leaves the interpreter journal empty.
constexpr const char* kSaveOnly = "{'scene': <'sm'>, 'sync': <uint32 1>}";

// A reply as the host prints it.
std::string reply(int code, const std::string& message, const std::string& data = "") {
  // Mirrors the host's printed form. For example, reply(-1, "null param") gives {'code': <-1>,
  // 'message': <'null param'>}, and reply(0, "success", "2") adds , 'data': <2>. The message is
  // not escaped, so it must hold no single quote.
  std::string text = "{'code': <" + std::to_string(code) + ">, 'message': <'" + message + "'>";
  if (!data.empty()) text += ", 'data': <" + data + ">";
  return text + "}";
}

class PluginTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    // For the host runs: a GLib critical (a misused GLib call) ends the host with SIGTRAP, and
    // GLib's memory comes from malloc, so that LeakSanitizer sees every unreleased reference.
    ::setenv("G_DEBUG", "fatal-criticals", 1);
    ::setenv("G_SLICE", "always-malloc", 1);
    // One host binary is copied to both paths, so the caller check in the library can tell them
    // apart only by path.
    sandbox->install_file(TRELIS_PLUGIN_HOST, kHost, 0755);
    sandbox->install_file(TRELIS_PLUGIN_HOST, kRefusedHost, 0755);
    sandbox->write_file(kPolicyText, "");
    sandbox->write_file(kBasePolicy, "base");
    // The active framework makes get_module_status read the scene instead of answering 0.
    sandbox->set_framework_status("1");
    // The module is enabled with authorize. Box alice/work has its flag true and bob/b false, and
    // the last argument makes alice the only protected user. The expected lists below are derived
    // from this state.
    sandbox->write_scene(box_scene(true, "authorize",
                                   box("alice", "work", true) + "," + box("bob", "b", false),
                                   R"("alice")"));
  }

  // The reply the host printed for one call, without the final newline; fails the test when
  // the host did not end normally or wrote anything else.
  std::string host(const std::string& operation, const std::string& params,
                   const std::string& addon = kSaveOnly, const std::string& path = kHost) {
    // params and addon are passed as GVariant text, and the host parses them.
    RunResult result = run({path, operation, params, addon});
    // The signal is printed so that a crash, such as SIGTRAP from a fatal critical, shows in the
    // failure.
    EXPECT_EQ(result.exit_code, 0) << "signal " << result.signal << ": " << result.err;
    EXPECT_EQ(result.err, "");
    // A reply must be exactly one newline-terminated line. Otherwise the raw output is returned
    // with a prefix, so the mismatch shows in the comparison.
    if (!result.out.ends_with("\n")) return "no reply: " + result.out;
    return result.out.substr(0, result.out.size() - 1);
  }
};

// One host call and the reply it should print. addon is raw GVariant text, and "null" is allowed.
struct Row {
  const char* operation;
  const char* params;
  const char* addon;
  std::string reply;
};

std::string trace(const Row& row) {
  return std::string(row.operation) + " " + row.params + " " + row.addon;
}

TEST_F(PluginTest, RequestChecksAnswerWithoutCallingTheLibrary) {
  const char* ok = kSaveOnly;
  const std::string null_param = reply(-1, "null param");
  const std::string invalid_param = reply(-1, "invalid param");
  const std::string invalid_username = reply(-1, "invalid username");
  const std::string invalid_names = reply(-1, "invalid username or box name");
  // Parameters are checked before the addon: a null param with a null addon still gives "null
  // param". The addon's dictionary type, scene, uint32 sync and supported scene are checked next,
  // each with its own code. set_module_status with 7 passes the plug-in's own checks and fails
  // only on the unsupported scene.
  const Row rows[] = {
      // Operations on a user.
      {"add_user_protect", "null", ok, null_param},
      {"add_user_protect", "'alice'", ok, invalid_param},
      {"add_user_protect", "{'param1': 'alice'}", ok, invalid_param},
      {"add_user_protect", "@a{sv} {}", ok, invalid_username},
      {"add_user_protect", "{'param1': <''>}", ok, invalid_username},
      {"add_user_protect", "{'param1': <1>}", ok, invalid_username},
      {"add_user_protect", "{'param1': <<'alice'>>}", ok, invalid_username},
      {"remove_user_protect", "null", ok, null_param},
      {"remove_user_protect", "{'param2': <'alice'>}", ok, invalid_username},
      {"is_user_protected", "[1]", ok, invalid_param},
      {"is_user_protected", "{'param1': <''>}", ok, invalid_username},
      {"remove_all_box_for_user", "null", ok, null_param},
      {"remove_all_box_for_user", "@a{sv} {}", ok, invalid_username},
      {"remove_all_policy_for_user", "'x'", ok, invalid_param},
      {"remove_all_policy_for_user", "{'param1': <['alice']>}", ok, invalid_username},
      // Operations on a box.
      {"get_attr", "null", ok, null_param},
      {"get_attr", "1", ok, invalid_param},
      {"get_attr", "{'param1': <'alice'>}", ok, invalid_names},
      {"get_attr", "{'param2': <'work'>}", ok, invalid_names},
      {"get_attr", "{'param1': <'alice'>, 'param2': <''>}", ok, invalid_names},
      {"remove_box", "null", ok, null_param},
      {"remove_box", "{'param1': <''>, 'param2': <'work'>}", ok, invalid_names},
      {"set_attr", "null", ok, null_param},
      {"set_attr", "'x'", ok, invalid_param},
      {"set_attr", "{'param2': <'work'>, 'param3': <2>}", ok, reply(-1, "username not found")},
      {"set_attr", "{'param1': <'alice'>, 'param3': <1>}", ok, reply(-1, "boxname not found")},
      {"set_attr", "{'param1': <'alice'>, 'param2': <'work'>}", ok,
       reply(-1, "box attr not found")},
      {"set_attr", "{'param1': <'alice'>, 'param2': <'work'>, 'param3': <uint32 1>}", ok,
       reply(-1, "box attr not found")},
      {"set_attr", "{'param1': <'alice'>, 'param2': <'work'>, 'param3': <2>}", ok,
       reply(-1, "invalid box attr value")},
      {"set_attr", "{'param1': <'alice'>, 'param2': <'work'>, 'param3': <-1>}", "null",
       reply(-1, "invalid box attr value")},
      // Set module status.
      {"set_module_status", "null", ok, reply(-1, "null params")},
      {"set_module_status", "'x'", ok, invalid_param},
      {"set_module_status", "@a{sv} {}", ok, reply(-1, "status parameter not found or invalid")},
      {"set_module_status", "{'param1': <uint32 1>}", ok,
       reply(-1, "status parameter not found or invalid")},
      {"set_module_status", "{'param1': <'1'>}", ok,
       reply(-1, "status parameter not found or invalid")},
      // The addon information, read after the parameters.
      {"add_user_protect", "null", "null", null_param},
      {"add_user_protect", "{'param1': <'carol'>}", "null", reply(-14, "invalid addon info data")},
      {"add_user_protect", "{'param1': <'carol'>}", "'sm'", reply(-14, "invalid addon info data")},
      {"add_user_protect", "{'param1': <'carol'>}", "@a{sv} {}", reply(-18, "invalid scene")},
      {"add_user_protect", "{'param1': <'carol'>}", "{'scene': <''>, 'sync': <uint32 1>}",
       reply(-18, "invalid scene")},
      {"add_user_protect", "{'param1': <'carol'>}", "{'scene': <'sm'>}",
       reply(-19, "invalid sync")},
      {"add_user_protect", "{'param1': <'carol'>}", "{'scene': <'sm'>, 'sync': <1>}",
       reply(-19, "invalid sync")},
      {"add_user_protect", "{'param1': <'carol'>}", "{'scene': <'xx'>, 'sync': <uint32 1>}",
       reply(-20, "not support scene")},
      {"set_module_status", "{'param1': <7>}", "{'scene': <'xx'>, 'sync': <uint32 1>}",
       reply(-20, "not support scene")},
      {"get_attr", "{'param1': <'alice'>, 'param2': <'work'>}", "{'sync': <uint32 1>}",
       reply(-18, "invalid scene")},
      // Operations without parameters ignore them.
      {"remove_all_box", "'not a dictionary'", "null", reply(-14, "invalid addon info data")},
      {"remove_all_user_protect", "null", "{'scene': <'ty'>}", reply(-19, "invalid sync")},
      {"remove_all_policy", "null", "{'scene': <'TY'>, 'sync': <uint32 1>}",
       reply(-20, "not support scene")},
      {"get_module_status", "null", "null", reply(-14, "invalid addon info data")},
      {"get_module_status_from_conf", "[1]", "{'scene': <'ty'>, 'sync': <int64 1>}",
       reply(-19, "invalid sync")},
  };
  // Captured before the loop so the scene can be compared byte for byte after all rows.
  const std::string scene = sandbox->read_scene();
  for (const Row& row : rows) {
    SCOPED_TRACE(trace(row));
    EXPECT_EQ(host(row.operation, row.params, row.addon), row.reply);
  }
  // The library would have logged "invalid box attr: 2", and edited or deployed the scene.
  EXPECT_EQ(syslog->messages(), Lines{});
  EXPECT_EQ(sandbox->read_scene(), scene);
  EXPECT_EQ(sandbox->journal(Standin::Interpreter), Lines{});
  EXPECT_EQ(sandbox->journal(Standin::PluginManager), Lines{});
}

TEST_F(PluginTest, QueriesAnswerTheirValueAsData) {
  // With the SetUp scene, both status queries answer 2 (enabled, authorize, framework active).
  // get_attr gives the box flag as 1 or 0, and is_user_protected gives a boolean. The last row
  // shows the host also accepts the full exported name.
  const Row rows[] = {
      {"get_module_status", "null", kSaveOnly, reply(0, "success", "2")},
      {"get_module_status_from_conf", "null", kSaveOnly, reply(0, "success", "2")},
      {"get_attr", "{'param1': <'alice'>, 'param2': <'work'>}", kSaveOnly,
       reply(0, "success", "1")},
      {"get_attr", "{'param1': <'bob'>, 'param2': <'b'>}", kSaveOnly, reply(0, "success", "0")},
      {"is_user_protected", "{'param1': <'alice'>}", kSaveOnly, reply(0, "success", "true")},
      {"is_user_protected", "{'param1': <'bob'>}", "{'scene': <'ty'>, 'sync': <uint32 0>}",
       reply(0, "success", "false")},
      {"trelis_scene_plugin_boxctl_is_user_protected", "{'param1': <'alice'>}", kSaveOnly,
       reply(0, "success", "true")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(trace(row));
    EXPECT_EQ(host(row.operation, row.params, row.addon), row.reply);
  }
  // Once the framework is inactive, only the kernel-aware query drops to 0.
  sandbox->set_framework_status("0");
  EXPECT_EQ(host("get_module_status", "null"), reply(0, "success", "0"));
  EXPECT_EQ(host("get_module_status_from_conf", "null"), reply(0, "success", "2"));
  EXPECT_EQ(syslog->messages(), Lines{});
}

TEST_F(PluginTest, EditsAnswerSuccessAndReachTheScene) {
  // The expected boxes in saved order and the protected users after each edit.
  struct EditRow {
    const char* operation;
    const char* params;
    std::vector<BoxItem> boxes;
    Lines users;
  };
  // Rows run in order on one scene, so each expectation builds on the previous row. After
  // alice/work is set to 0 it is listed after bob. carol/c is created by set_attr.
  // remove_all_policy_for_user on carol leaves nothing because alice was already cleared.
  const EditRow rows[] = {
      {"set_attr",
       "{'param1': <'alice'>, 'param2': <'work'>, 'param3': <0>}",
       {{"bob", "b", false}, {"alice", "work", false}},
       {"alice"}},
      {"set_attr",
       "{'param1': <'carol'>, 'param2': <'c'>, 'param3': <1>}",
       {{"bob", "b", false}, {"alice", "work", false}, {"carol", "c", true}},
       {"alice"}},
      {"remove_box",
       "{'param1': <'bob'>, 'param2': <'b'>}",
       {{"alice", "work", false}, {"carol", "c", true}},
       {"alice"}},
      {"add_user_protect",
       "{'param1': <'carol'>}",
       {{"alice", "work", false}, {"carol", "c", true}},
       {"alice", "carol"}},
      {"remove_user_protect",
       "{'param1': <'alice'>}",
       {{"alice", "work", false}, {"carol", "c", true}},
       {"carol"}},
      {"remove_all_box_for_user", "{'param1': <'alice'>}", {{"carol", "c", true}}, {"carol"}},
      {"remove_all_policy_for_user", "{'param1': <'carol'>}", {}, {}},
      {"add_user_protect", "{'param1': <'dave'>}", {}, {"dave"}},
      {"set_attr",
       "{'param1': <'dave'>, 'param2': <'d'>, 'param3': <1>}",
       {{"dave", "d", true}},
       {"dave"}},
      {"remove_all_box", "null", {}, {"dave"}},
      {"remove_all_user_protect", "null", {}, {}},
      {"remove_all_policy", "null", {}, {}},
  };
  for (const EditRow& row : rows) {
    SCOPED_TRACE(std::string(row.operation) + " " + row.params);
    EXPECT_EQ(host(row.operation, row.params), reply(0, "success"));
    const std::string scene = sandbox->read_scene();
    EXPECT_EQ(saved_boxes(scene), row.boxes);
    EXPECT_EQ(saved_users(scene), row.users);
  }
  EXPECT_EQ(sandbox->journal(Standin::Interpreter), Lines{}) << "sync 1 only saves";
}

// User and box names of up to 255 bytes are names like any other; longer ones are refused with
// -1 before anything is written, and are never there.
TEST_F(PluginTest, NamesLongerThan255BytesAreRefused) {
  // 255 and 256 bytes sit on either side of the limit.
  const std::string longest(255, 'u'), longer(256, 'u');
  struct NameRow {
    std::string operation;
    std::string params;
    std::string reply;
  };
  // is_user_protected does not refuse a long name: it answers false, since such a name is never
  // stored. Rows run in order, so the 255-byte user is protected before it is queried.
  const NameRow rows[] = {
      {"add_user_protect", "{'param1': <'" + longer + "'>}",
       reply(-1, "failed to add user protect")},
      {"set_attr", "{'param1': <'" + longer + "'>, 'param2': <'b'>, 'param3': <1>}",
       reply(-1, "failed to set box attr")},
      {"set_attr", "{'param1': <'carol'>, 'param2': <'" + longer + "'>, 'param3': <1>}",
       reply(-1, "failed to set box attr")},
      {"is_user_protected", "{'param1': <'" + longer + "'>}", reply(0, "success", "false")},
      {"remove_user_protect", "{'param1': <'" + longer + "'>}",
       reply(-1, "failed to remove user protect")},
      {"add_user_protect", "{'param1': <'" + longest + "'>}", reply(0, "success")},
      {"set_attr", "{'param1': <'" + longest + "'>, 'param2': <'" + longest + "'>, 'param3': <1>}",
       reply(0, "success")},
      {"is_user_protected", "{'param1': <'" + longest + "'>}", reply(0, "success", "true")},
  };
  for (const NameRow& row : rows) {
    SCOPED_TRACE(row.operation + " " + row.params.substr(0, 40));
    EXPECT_EQ(host(row.operation, row.params), row.reply);
  }
  const std::string scene = sandbox->read_scene();
  // Only the 255-byte name was stored, after alice, and no refused row left anything behind.
  EXPECT_EQ(saved_users(scene), (Lines{"alice", longest}));
  EXPECT_EQ(saved_boxes(scene),
            (std::vector<BoxItem>{
                {"alice", "work", true}, {"bob", "b", false}, {longest, longest, true}}));
}

TEST_F(PluginTest, SetModuleStatusPassesStatusAndSyncToTheLibrary) {
  // With the default addon (sync 1), status 0 is saved and read back, and the interpreter is not
  // called.
  EXPECT_EQ(host("set_module_status", "{'param1': <0>}"), reply(0, "success"));
  EXPECT_EQ(host("get_module_status_from_conf", "null"), reply(0, "success", "0"));
  EXPECT_EQ(sandbox->journal(Standin::Interpreter), Lines{});

  // sync 0, automatic: the status change goes to the kernel as a dynamic variable.
  EXPECT_EQ(host("set_module_status", "{'param1': <2>}", "{'scene': <'ty'>, 'sync': <uint32 0>}"),
            reply(0, "success"));
  // The active framework lets the kernel-aware query return the stored 2.
  EXPECT_EQ(host("get_module_status", "null"), reply(0, "success", "2"));
  // Status 2 produces the same single journal line that status 1 produces in the module status
  // tests.
  EXPECT_EQ(sandbox->journal(Standin::Interpreter), Lines{"modifyDynamicVariable demo boxctl 1"});

  // The status is the library's to check: 7 is refused there, with 1.
  const std::string scene = sandbox->read_scene();
  EXPECT_EQ(host("set_module_status", "{'param1': <7>}"), reply(1, "failed to set status"));
  EXPECT_EQ(syslog->messages().back(), "status invalid");
  // A status the library refuses leaves the scene unchanged.
  EXPECT_EQ(sandbox->read_scene(), scene);
}

TEST_F(PluginTest, LibraryFailuresPassTheirCodeWithTheOperationsMessage) {
  const char* alice = "{'param1': <'alice'>}";
  const char* alice_work = "{'param1': <'alice'>, 'param2': <'work'>}";
  // Library codes pass through with the operation's own message: -3 for a missing box, and -2 for
  // setting alice/work to 1, which SetUp already gave it. Names holding "/" or equal to ".." give
  // -1.
  const Row rows[] = {
      {"get_attr", "{'param1': <'alice'>, 'param2': <'nope'>}", kSaveOnly,
       reply(-3, "failed to get box attr")},
      {"set_attr", "{'param1': <'alice'>, 'param2': <'work'>, 'param3': <1>}", kSaveOnly,
       reply(-2, "failed to set box attr")},
      {"remove_box", "{'param1': <'alice'>, 'param2': <'nope'>}", kSaveOnly,
       reply(-3, "failed to remove")},
      {"add_user_protect", "{'param1': <'a/b'>}", kSaveOnly,
       reply(-1, "failed to add user protect")},
      {"set_attr", "{'param1': <'alice'>, 'param2': <'..'>, 'param3': <1>}", kSaveOnly,
       reply(-1, "failed to set box attr")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(trace(row));
    EXPECT_EQ(host(row.operation, row.params, row.addon), row.reply);
  }

  // The plug-in runs in the host's process: a host at another path is refused by the library.
  const Row refused[] = {
      {"get_attr", alice_work, kSaveOnly, reply(-4, "failed to get box attr")},
      {"add_user_protect", alice, kSaveOnly, reply(-4, "failed to add user protect")},
      {"is_user_protected", alice, kSaveOnly, reply(-4, "failed to check user protect state")},
      {"remove_all_policy", "null", kSaveOnly, reply(-4, "failed to remove all policy")},
  };
  for (const Row& row : refused) {
    SCOPED_TRACE(trace(row));
    EXPECT_EQ(host(row.operation, row.params, row.addon, kRefusedHost), row.reply);
  }
  // The refusal is logged with the refused host's path.
  EXPECT_EQ(syslog->messages().back(), "boxctl: unauthorized caller /usr/bin/tansel2");
}

TEST_F(PluginTest, AnUnreadableSceneGivesMinusHundredOrOne) {
  // With invalid JSON the status queries reply -1 and carry the library's -100 in the message. The
  // list operations pass -100 on, get_attr gives -3, and the edits and set_module_status give 1.
  // The file is never rewritten.
  sandbox->write_scene("{not json");
  const char* alice = "{'param1': <'alice'>}";
  const Row rows[] = {
      {"get_module_status", "null", kSaveOnly, reply(-1, "failed to get status, ret=-100")},
      {"get_module_status_from_conf", "null", kSaveOnly,
       reply(-1, "failed to get status, ret=-100")},
      {"add_user_protect", alice, kSaveOnly, reply(-100, "failed to add user protect")},
      {"remove_user_protect", alice, kSaveOnly, reply(-100, "failed to remove user protect")},
      {"is_user_protected", alice, kSaveOnly, reply(-100, "failed to check user protect state")},
      {"remove_all_box", "null", kSaveOnly, reply(-100, "failed to remove all box")},
      {"remove_all_box_for_user", alice, kSaveOnly,
       reply(-100, "failed to remove all box for user")},
      {"remove_all_user_protect", "null", kSaveOnly,
       reply(-100, "failed to remove all user protect")},
      {"remove_all_policy", "null", kSaveOnly, reply(-100, "failed to remove all policy")},
      {"remove_all_policy_for_user", alice, kSaveOnly,
       reply(-100, "failed to remove all policy for user")},
      {"get_attr", "{'param1': <'alice'>, 'param2': <'work'>}", kSaveOnly,
       reply(-3, "failed to get box attr")},
      {"set_attr", "{'param1': <'alice'>, 'param2': <'work'>, 'param3': <0>}", kSaveOnly,
       reply(1, "failed to set box attr")},
      {"remove_box", "{'param1': <'alice'>, 'param2': <'work'>}", kSaveOnly,
       reply(1, "failed to remove")},
      {"set_module_status", "{'param1': <1>}", kSaveOnly, reply(1, "failed to set status")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(trace(row));
    EXPECT_EQ(host(row.operation, row.params, row.addon), row.reply);
  }
  EXPECT_EQ(sandbox->read_scene(), "{not json");
}

TEST_F(PluginTest, MissingListsGiveMinusThree) {
  // The variables are replaced by box_list_variable(""), and the four operations on the
  // protected-user list then answer -3.
  sandbox->write_scene(scene_with_variables(box_list_variable("")));
  const Row rows[] = {
      {"remove_all_user_protect", "null", kSaveOnly,
       reply(-3, "failed to remove all user protect")},
      {"remove_all_policy", "null", kSaveOnly, reply(-3, "failed to remove all policy")},
      {"is_user_protected", "{'param1': <'alice'>}", kSaveOnly,
       reply(-3, "failed to check user protect state")},
      {"remove_user_protect", "{'param1': <'alice'>}", kSaveOnly,
       reply(-3, "failed to remove user protect")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(trace(row));
    EXPECT_EQ(host(row.operation, row.params, row.addon), row.reply);
  }
}

TEST_F(PluginTest, DeploymentFailuresPassTheirCode) {
  const char* full = "{'scene': <'sm'>, 'sync': <uint32 2>}";
  sandbox->script_result(Standin::Interpreter, "deployPolicy", -1);
  EXPECT_EQ(host("add_user_protect", "{'param1': <'carol'>}", full),
            reply(-10, "failed to add user protect"));
  EXPECT_EQ(sandbox->journal(Standin::Interpreter), Lines{"deployPolicy"});

  sandbox->install_plugin_manager(PluginManagerKind::WithoutSymbol, Edition::Desktop);
  EXPECT_EQ(host("remove_all_box", "null", full), reply(-16, "failed to remove all box"));
}

TEST_F(PluginTest, HostRefusesBadArguments) {
  struct HostRow {
    Lines args;
    std::string err_start;
  };
  // Host usage errors exit 2 with nothing on stdout. An unknown operation is reported under the
  // trelis_scene_plugin_boxctl_ name the host looked up.
  const HostRow rows[] = {
      {{"nope", "null", "null"},
       "trelis-plugin-host: the plug-in has no operation "
       "trelis_scene_plugin_boxctl_nope\n"},
      {{"get_attr", "{'param1': <'a'", "null"}, "trelis-plugin-host: bad params:\n"},
      {{"get_attr", "null", "{'scene' <'sm'>}"}, "trelis-plugin-host: bad addon:\n"},
      {{"get_attr", "null"}, "trelis-plugin-host: expected an operation and two dictionaries\n"},
  };
  for (const HostRow& row : rows) {
    SCOPED_TRACE(row.args[0]);
    // argv[0] is the permitted host path, followed by the row's arguments.
    Lines argv{kHost};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    RunResult result = run(argv);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with(row.err_start)) << result.err;
  }
}

// The plug-in in this process: what the host receives, reference by reference.
struct DlClose {
  // These deleters let unique_ptr close the handle and drop GVariant references even when an
  // ASSERT returns early.
  void operator()(void* handle) const { dlclose(handle); }
};
struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using OwnedVariant = std::unique_ptr<GVariant, VariantUnref>;
using Operation = GVariant* (*)(GVariant*, GVariant*);

TEST_F(PluginTest, RepliesAreNewFloatingDictionariesAndRequestsStayTheCallers) {
  // The plug-in is loaded by its soname file from the system library directory, with every symbol
  // bound at load (RTLD_NOW).
  std::unique_ptr<void, DlClose> plugin(dlopen(
      (std::string(kSystemLibDir) + "/libtrelis_scene_boxctl_plugin.so.0").c_str(), RTLD_NOW));
  ASSERT_TRUE(plugin) << dlerror();
  auto operation = [&](const char* name) {
    // dlsym's void* is cast to the operation signature: params and addon in, reply out.
    auto found = reinterpret_cast<Operation>(dlsym(plugin.get(), name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  };
  struct CallRow {
    const char* operation;
    const char* params;
    const char* type_of_data;  // null when the reply has no "data"
  };
  // A wrongly typed param1 and an empty dictionary still produce a reply dictionary. Only the two
  // queries carry data, as an int32.
  const CallRow rows[] = {
      {"trelis_scene_plugin_boxctl_get_module_status", "{'param1': <1>}", "i"},
      {"trelis_scene_plugin_boxctl_get_module_status_from_conf", "@a{sv} {}", "i"},
      {"trelis_scene_plugin_boxctl_set_module_status", "{'param1': <2>}", nullptr},
      {"trelis_scene_plugin_boxctl_add_user_protect", "{'param1': <1>}", nullptr},
      // Refused by the library's caller check (this test is no permitted program): -4.
      {"trelis_scene_plugin_boxctl_is_user_protected", "{'param1': <'alice'>}", nullptr},
  };
  for (const CallRow& row : rows) {
    SCOPED_TRACE(row.operation);
    Operation call = operation(row.operation);
    // A missing symbol was already reported inside the lambda, so the row is skipped.
    if (call == nullptr) continue;
    // Floating requests, as a host may pass them: the plug-in only reads them.
    GVariant* params = g_variant_new_parsed(row.params);
    GVariant* addon = g_variant_new_parsed("{'scene': <'sm'>, 'sync': <uint32 1>}");
    GVariant* answer = call(params, addon);
    // Still floating after the call shows the plug-in did not sink the requests.
    EXPECT_TRUE(g_variant_is_floating(params));
    EXPECT_TRUE(g_variant_is_floating(addon));
    // Sinking takes the floating reference, so each unique_ptr frees its request exactly once.
    OwnedVariant owned_params(g_variant_ref_sink(params));
    OwnedVariant owned_addon(g_variant_ref_sink(addon));

    ASSERT_NE(answer, nullptr);
    // A floating reply lets the host sink it into its own ownership. ref_sink then leaves one
    // owned reference.
    EXPECT_TRUE(g_variant_is_floating(answer));
    OwnedVariant reply(g_variant_ref_sink(answer));
    ASSERT_STREQ(g_variant_get_type_string(reply.get()), "a{sv}");
    // A typed lookup returns null when the key is absent or has another type, so code must be
    // int32 and message a string. Each returned value is a new reference released by OwnedVariant.
    OwnedVariant code(g_variant_lookup_value(reply.get(), "code", G_VARIANT_TYPE_INT32));
    OwnedVariant message(g_variant_lookup_value(reply.get(), "message", G_VARIANT_TYPE_STRING));
    // A null type accepts any value, so the data's type string is checked separately.
    OwnedVariant data(g_variant_lookup_value(reply.get(), "data", nullptr));
    EXPECT_TRUE(code);
    EXPECT_TRUE(message);
    if (row.type_of_data == nullptr) {
      EXPECT_FALSE(data);
    } else {
      ASSERT_TRUE(data);
      EXPECT_STREQ(g_variant_get_type_string(data.get()), row.type_of_data);
    }
  }
  // The caller-checked row is refused because this test binary is not a permitted program, and the
  // log names it.
  ASSERT_FALSE(syslog->messages().empty());
  EXPECT_TRUE(syslog->messages().back().starts_with("boxctl: unauthorized caller "));
}

// Copying a user name of 256 MiB fails under an address-space limit: the operation replies with
// the unknown failure instead of letting std::bad_alloc end the host.
TEST_F(PluginTest, AnExceptionInAnOperationBecomesAReply) {
  // An exit status of 77 skips the test, giving the probe's stdout as the reason.
  RunResult probe = run({TRELIS_PLUGIN_MEMORY_PROBE});
  if (probe.exit_code == 77) GTEST_SKIP() << probe.out;
  EXPECT_EQ(probe.exit_code, 0) << "signal " << probe.signal << ": " << probe.err;
  // The reply is printed with code -100, and the exception's type appears only on stderr.
  EXPECT_EQ(probe.out, reply(-100, "unknow error") + "\n");
  EXPECT_NE(probe.err.find("an operation failed with an exception: std::bad_alloc"),
            std::string::npos)
      << probe.err;
}

}  // namespace
}  // namespace trelis::testing
