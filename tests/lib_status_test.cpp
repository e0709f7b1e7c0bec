// The configured module status query of the library, called through the call tool like a box
// program would (the tool loads the library from the system's library directory).
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "sandbox_fixture.hpp"

using namespace trelis::testing;

namespace {

// Checks the configured module status query by running the call tool as a child process in the
// sandbox and reading its stdout, exit code and the captured syslog. Each test writes a scene
// built from scene_with_module and box_module, may set a framework status file, runs the tool and
// compares the printed number. The scene is read back afterwards to show the query only reads it.
// Failures must print -100 and log one message naming the cause. kSceneDocument is the path the
// tool reads, and it appears verbatim in the expected missing-file message.
constexpr const char* kSceneDocument = "/etc/trelis-scene/scene/qel_boxctl.json";

// A scene document whose only module is `module` (a whole "name": {...} member).
std::string scene_with_module(const std::string& module) {
  // All other top-level fields are fixed, so documents differ only in the module text. A trailing
  // comma in `module` would make the result invalid JSON.
  return R"({
  "scene": "sm",
  "enabled": true,
  "addon": "",
  "priority": 0,
  "audit": false,
  "interactive": "disabled",
  "third_party": false,
  "version": 1,
  "modules": {
    )" + module +
         R"(
  }
})";
}

std::string box_module(bool enabled, const std::string& interactive) {
  // `enabled` becomes a bare JSON true or false, and `interactive` is pasted between quotes
  // unescaped, so it must hold no quote. For example, box_module(true, "notice") gives "boxctl":
  // {"type": "boxctl", "enabled": true, "interactive": "notice", ...}.
  return R"("boxctl": {"type": "boxctl", "enabled": )" + std::string(enabled ? "true" : "false") +
         R"(, "interactive": ")" + interactive +
         R"(", "modules": {}, "rules": [], "variables": [], "addon": ""})";
}

// Defaults to the permitted call tool. Passing kRefusedCallTool runs the same query from the other
// installed path.
RunResult status_from_conf(const char* tool = kCallTool) {
  return run({tool, "get_module_status_from_conf"});
}

using ModuleStatusFromConf = SandboxTest;

TEST_F(ModuleStatusFromConf, ReportsTheConfiguredStatusWhateverTheFramework) {
  struct Row {
    bool enabled;
    const char* interactive;
    const char* expected;
  };
  // Expected mapping: a disabled module prints 0 whatever its interactive value. An enabled one
  // prints 1 for disabled or notice and 2 for authorize.
  const Row rows[] = {
      {false, "authorize", "0\n"}, {false, "disabled", "0\n"}, {true, "disabled", "1\n"},
      {true, "notice", "1\n"},     {true, "authorize", "2\n"},
  };
  for (const Row& row : rows) {
    // Each row runs with framework status "0", "1" and an empty optional, to show the configured
    // query answers the same regardless of the framework.
    for (std::optional<std::string_view> framework :
         {std::optional<std::string_view>("0"), std::optional<std::string_view>("1"),
          std::optional<std::string_view>()}) {
      SCOPED_TRACE(std::string(row.enabled ? "enabled " : "disabled ") + row.interactive +
                   ", framework status " + std::string(framework.value_or("missing")));
      std::string scene = scene_with_module(box_module(row.enabled, row.interactive));
      sandbox->write_scene(scene);
      sandbox->set_framework_status(framework);
      RunResult result = status_from_conf();
      EXPECT_EQ(result.exit_code, 0) << result.err;
      EXPECT_EQ(result.out, row.expected);
      // A byte-for-byte comparison shows the query did not rewrite the scene.
      EXPECT_EQ(sandbox->read_scene(), scene);
    }
  }
  // None of the fifteen successful runs (five rows times three framework states) may log anything.
  EXPECT_TRUE(syslog->records().empty());
}

TEST_F(ModuleStatusFromConf, AnyCallerMayAsk) {
  sandbox->write_scene(scene_with_module(box_module(true, "authorize")));
  // Operations that check the caller refuse the other path, but this query still answers 2 for an
  // enabled, authorize module.
  RunResult result = status_from_conf(kRefusedCallTool);
  EXPECT_EQ(result.out, "2\n") << result.err;
  EXPECT_TRUE(syslog->records().empty());
}

TEST_F(ModuleStatusFromConf, FailuresAnswerMinus100AndLogTheChain) {
  // No scene has been written in this test yet, so the file is missing.
  RunResult missing = status_from_conf();
  EXPECT_EQ(missing.out, "-100\n") << missing.err;
  EXPECT_EQ(syslog->messages(),
            std::vector<std::string>{"failed to read plugin policy json from file "
                                     "/etc/trelis-scene/scene/qel_boxctl.json: No such file or "
                                     "directory (os error 2)"});

  // Resetting and re-creating the catcher starts each case's message list from empty.
  syslog.reset();
  syslog.emplace();
  sandbox->write_scene("{\"scene\": ");
  RunResult invalid = status_from_conf();
  EXPECT_EQ(invalid.out, "-100\n") << invalid.err;
  // Only the prefix is fixed; the rest of the message comes from the JSON parser.
  ASSERT_EQ(syslog->messages().size(), 1u);
  EXPECT_TRUE(syslog->messages()[0].starts_with("when deserializing loaded json bytes to policy: "))
      << syslog->messages()[0];

  syslog.reset();
  syslog.emplace();
  // The box module appears only nested inside another module's "modules", which is not enough: the
  // query still fails with "get module failed".
  std::string no_box = scene_with_module(R"("other": {"type": "x", "enabled": true,
      "interactive": "notice", "modules": {)" +
                                         box_module(true, "notice") +
                                         R"(}, "rules": [], "variables": [], "addon": ""})");
  sandbox->write_scene(no_box);
  RunResult without_module = status_from_conf();
  EXPECT_EQ(without_module.out, "-100\n") << without_module.err;
  EXPECT_EQ(syslog->messages(), std::vector<std::string>{"get module failed"});
  EXPECT_EQ(sandbox->read_scene(), no_box);
}

TEST_F(ModuleStatusFromConf, RecordsAreInfoFromTheCallingProcess) {
  EXPECT_EQ(status_from_conf().out, "-100\n");
  ASSERT_EQ(syslog->records().size(), 1u);
  auto record = parse_record(syslog->records()[0].bytes);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->priority, 46);
  EXPECT_EQ(record->tag, "trelis-scene");
  // The record carries the tool's pid, which differs from this test's because the tool runs as a
  // child process.
  EXPECT_NE(record->pid, ::getpid());
}

using CallTool = SandboxTest;

TEST_F(CallTool, UsageErrorsExitWithStatus2) {
  // The four misuses are no function, an unknown function, an extra argument and a non-numeric
  // --sync value. Each must exit 2, print nothing to stdout and prefix stderr with the tool's
  // name.
  for (std::vector<std::string> argv :
       {std::vector<std::string>{kCallTool},
        {kCallTool, "no_such_function"},
        {kCallTool, "get_module_status_from_conf", "extra"},
        {kCallTool, "--sync", "x", "get_module_status_from_conf"}}) {
    SCOPED_TRACE(argv.back());
    RunResult result = run(argv);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("trelis-boxctl-call: ")) << result.err;
  }
}

}  // namespace
