// The sandbox itself: fresh writable copies of the fixed paths, nothing leaking between
// sandboxes, the artifacts where the system loads them from.
#include "sandbox_fixture.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace trelis::testing;

namespace {

// Both writes fall outside the sandbox's mounts, the second once its ".." is followed from /etc to
// /home.
TEST(Sandbox, RefusesPathsOutsideItsMounts) {
  Sandbox sandbox;
  EXPECT_THROW(sandbox.write_file("/home/nobody/x", "x"), std::runtime_error);
  EXPECT_THROW(sandbox.write_file("/etc/../home/x", "x"), std::runtime_error);
}

// The inner sandbox writes the scene, files in /usr/bin and /run, and the framework status, then
// ends with its scope; the second sandbox must show none of them.
TEST(Sandbox, StartsEachTimeFromTheMachinesOwnState) {
  {
    Sandbox sandbox;
    sandbox.write_scene("{}");
    sandbox.write_file("/usr/bin/trelis-sandbox-marker", "x");
    sandbox.write_file("/run/trelis-sandbox-marker", "x");
    sandbox.set_framework_status("1");
    EXPECT_EQ(sandbox.read_scene(), "{}");
  }
  Sandbox sandbox;
  for (const char* path :
       {"/etc/trelis-scene/scene/qel_boxctl.json", "/usr/bin/trelis-sandbox-marker",
        "/run/trelis-sandbox-marker", "/sys/kernel/security/tarpa"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(fs::exists(path));
  }
  EXPECT_TRUE(fs::exists("/etc/passwd"));  // the machine's own files stay visible
}

// No log socket exists in a fresh sandbox, which leaves /dev/log free for a SyslogCatcher to bind.
TEST(Sandbox, DevHoldsTheUsualDevicesAndNoLogSocketExists) {
  Sandbox sandbox;
  for (const char* path : {"/dev/log", "/var/run/syslog", "/var/run/log"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(fs::exists(path));
  }
  for (const char* node : {"/dev/null", "/dev/zero", "/dev/urandom"}) {
    SCOPED_TRACE(node);
    // Each device node must exist as a character device, not as a regular file.
    struct stat st {};
    ASSERT_EQ(::stat(node, &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
  EXPECT_EQ(fs::read_symlink("/dev/stderr"), "/proc/self/fd/2");
}

// A fresh sandbox holds the desktop edition's plug-in manager. Installing the server edition moves
// it to /usr/lib64 and adds /etc/.productinfo, and None removes both.
TEST(Sandbox, PluginManagerGoesWhereTheEditionLoadsItFrom) {
  Sandbox sandbox;
  const char* desktop = "/usr/lib/aarch64-linux-gnu/libtrelis_scene_pluginmgr.so.0";
  const char* server = "/usr/lib64/libtrelis_scene_pluginmgr.so.0";
  EXPECT_TRUE(fs::exists(desktop));
  EXPECT_FALSE(fs::exists("/etc/.productinfo"));

  sandbox.install_plugin_manager(PluginManagerKind::WithoutSymbol, Edition::Server);
  EXPECT_FALSE(fs::exists(desktop));
  EXPECT_TRUE(fs::exists(server));
  EXPECT_TRUE(fs::exists("/etc/.productinfo"));
  // This holds either when the server edition's loader is in /usr/lib64 or when the machine has no
  // /lib64 at all.
  EXPECT_TRUE(fs::exists("/usr/lib64/ld-linux-x86-64.so.2") || !fs::exists("/lib64"));

  sandbox.install_plugin_manager(PluginManagerKind::None, Edition::Desktop);
  EXPECT_FALSE(fs::exists(desktop));
  EXPECT_FALSE(fs::exists(server));
  EXPECT_FALSE(fs::exists("/etc/.productinfo"));
}

// Scripting the same call again replaces its line: deployPolicy, scripted first with 3, ends up
// after compileInitPolicy with -7.
TEST(Sandbox, ScriptedResultsReplaceEarlierOnesAndJournalsStartEmpty) {
  Sandbox sandbox;
  EXPECT_TRUE(sandbox.journal(Standin::Interpreter).empty());
  sandbox.script_result(Standin::Interpreter, "deployPolicy", 3);
  sandbox.script_result(Standin::Interpreter, "compileInitPolicy", 1);
  sandbox.script_result(Standin::Interpreter, "deployPolicy", -7);
  EXPECT_EQ(sandbox.read_file("/etc/standin/interpreter.results"),
            "compileInitPolicy 1\ndeployPolicy -7\n");
}

// As on a machine installed as usual, /etc and /var/lib lie on one file system, where one file
// can be linked into the other directory; the other layout puts each on its own. Both start with
// the scene journal on, and the audit recorder in the place of libaudit.
TEST(Sandbox, EtcAndVarLibLieOnOneFileSystemOrOnOneEach) {
  // link() fails across file systems, so whether the hard link succeeds tells the two layouts
  // apart.
  for (Layout layout : {Layout::OneFileSystem, Layout::Separate}) {
    const bool one = layout == Layout::OneFileSystem;
    SCOPED_TRACE(one ? "one file system" : "separate");
    Sandbox::Options options;
    options.layout = layout;
    Sandbox sandbox(options);
    sandbox.write_file("/etc/trelis-sandbox-file", "x");
    const int linked = ::link("/etc/trelis-sandbox-file", "/var/lib/trelis-sandbox-link");
    EXPECT_EQ(linked == 0, one) << std::strerror(errno);
    EXPECT_TRUE(fs::exists("/etc/passwd"));
    EXPECT_FALSE(fs::exists("/etc/trelis-scene/journal.off"));
    EXPECT_TRUE(fs::exists(std::string(kSystemLibDir) + "/libaudit.so.1"));
    // In both layouts, libaudit must be a regular file in the system directory.
    EXPECT_FALSE(fs::is_symlink(std::string(kSystemLibDir) + "/libaudit.so.1"));
  }
  // These checks run after both sandboxes are gone, against the machine's own /etc and /var/lib.
  EXPECT_FALSE(fs::exists("/etc/trelis-sandbox-file")) << "the machine's own /etc is untouched";
  EXPECT_FALSE(fs::exists("/var/lib/trelis-sandbox-link"));
}

TEST(Sandbox, TheLoaderFindsLibrariesInTheSystemDirectory) {
  // Not in ld.so.cache, yet found: the loader falls back to its default directories.
  {
    Sandbox sandbox;
    // The check program prints the path where the loader found the library, ended by a newline.
    // fs::equivalent compares the files themselves, so another spelling of the same path also
    // passes.
    RunResult check = run({TRELIS_LOADER_CHECK});
    ASSERT_EQ(check.exit_code, 0) << check.err;
    ASSERT_TRUE(check.out.ends_with("\n"));
    EXPECT_TRUE(fs::equivalent(check.out.substr(0, check.out.size() - 1),
                               std::string(kSystemLibDir) + "/libtarpainterpreter.so.1"))
        << check.out;
  }
  // Outside a sandbox the machine has no such library.
  EXPECT_NE(run({TRELIS_LOADER_CHECK}).exit_code, 0);
}

TEST(Run, CapturesExitStatusAndBothOutputs) {
  RunResult result = run({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"});
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.out, "out\n");
  EXPECT_EQ(result.err, "err\n");
  // A program that does not exist is reported with exit code 127.
  EXPECT_EQ(run({"/nonexistent/program"}).exit_code, 127);
}

TEST(ParseRecord, SplitsTheFieldsAndRefusesOtherShapes) {
  auto parsed = parse_record("<46>Dec 05 09:07:03 trelis-scene[4711]: a: b");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->priority, 46);
  EXPECT_EQ(parsed->timestamp, "Dec 05 09:07:03");
  EXPECT_EQ(parsed->tag, "trelis-scene");
  EXPECT_EQ(parsed->pid, 4711);
  EXPECT_EQ(parsed->text, "a: b");
  // Each bad text fails a different check: empty, no '<', no ": " after ']', a one-digit day that
  // shifts the timestamp, and no '[' before the pid.
  for (const char* bad : {"", "46>Dec 05 09:07:03 t[1]: x", "<46>Dec 05 09:07:03 t[1] x",
                          "<46>Dec 5 09:07:03 t[1]: x", "<46>Dec 05 09:07:03 t1]: x"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_record(bad));
  }
}

}  // namespace
