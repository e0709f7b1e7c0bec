// trelis-sandbox: runs a command inside a fresh test sandbox (the fixed system paths made
// writable in a private mount namespace, the built artifacts and stand-ins installed), then
// removes the sandbox. Needs root.
//
//   trelis-sandbox [--plugin-manager normal|nosym|none] [--edition desktop|server]
//                  [--framework-status TEXT] [--syslog FILE] [--journal on|off]
//                  [--file-systems one|separate] -- command [args...]
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include "mount_namespace.hpp"
#include "sandbox.hpp"
#include "syslog_catcher.hpp"

namespace {

using trelis::testing::Edition;
using trelis::testing::Layout;
using trelis::testing::PluginManagerKind;
using trelis::testing::Sandbox;
using trelis::testing::SyslogCatcher;

// Appends the records not written yet to `file`, one per line.
void copy_new_records(SyslogCatcher& catcher, std::size_t& written, std::ofstream& file) {
  // `written` lives in the caller and counts records already copied, so each call appends only
  // records from that index on; a list no longer than `written` appends nothing.
  const auto& records = catcher.records();
  for (; written < records.size(); ++written) file << records[written].bytes << "\n";
  file.flush();
}

// Runs the command, collecting syslog records meanwhile; returns its exit status.
int run_command(std::vector<std::string>& command, SyslogCatcher* catcher,
                std::ofstream& syslog_file) {
  // execvp wants a null-terminated array of mutable char pointers; these point into the strings of
  // `command`, which is why it is taken by non-const reference and must stay alive until the exec.
  std::vector<char*> argv;
  for (std::string& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // A failed fork reports 1, the same status main uses for its own failures.
  pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("trelis-sandbox: fork");
    return 1;
  }
  // In the child: 127 is the shell's usual status for a command that could not be run, and _exit
  // skips the exit handlers and stream flushes the child inherited from this process.
  if (pid == 0) {
    ::execvp(argv[0], argv.data());
    std::perror("trelis-sandbox: exec");
    ::_exit(127);
  }
  // Like system(): the terminal's interrupt goes to the command, the sandbox is still removed.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGQUIT, SIG_IGN);
  std::size_t written = 0;
  int status = 0;
  // With a catcher, WNOHANG makes waitpid answer 0 while the command runs, so new records are
  // copied and poll with no descriptors sleeps 50 ms; without one, waitpid blocks until the exit,
  // so the body, which dereferences the catcher, never runs.
  while (::waitpid(pid, &status, catcher ? WNOHANG : 0) == 0) {
    // NOLINTNEXTLINE(clang-analyzer-core.NonNullParamChecker): only WNOHANG lets waitpid answer 0
    copy_new_records(*catcher, written, syslog_file);
    ::poll(nullptr, 0, 50);
  }
  // One last copy catches records that arrived between the last poll and the command's exit.
  if (catcher) copy_new_records(*catcher, written, syslog_file);
  // As in a shell, a command killed by a signal gives 128 plus its number, e.g. SIGKILL (9) gives
  // 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): a test tool; an exception ends it with its message
int main(int argc, char** argv) {
  CLI::App app{"Runs a command in a fresh sandbox of the box scene's fixed paths."};
  // These defaults hold when an option is absent: normal plug-in manager, desktop edition, journal
  // on, one file system.
  PluginManagerKind plugin_manager = PluginManagerKind::Normal;
  Edition edition = Edition::Desktop;
  std::string framework_status;
  std::string syslog_path;
  bool journal = true;
  Layout layout = Layout::OneFileSystem;
  std::vector<std::string> command;
  // CheckedTransformer maps each listed word to its value and rejects any other word as a parse
  // error, which main turns into status 2.
  app.add_option("--plugin-manager", plugin_manager, "plug-in manager stand-in to install")
      ->transform(CLI::CheckedTransformer(
          std::map<std::string, PluginManagerKind>{{"normal", PluginManagerKind::Normal},
                                                   {"nosym", PluginManagerKind::WithoutSymbol},
                                                   {"none", PluginManagerKind::None}}))
      ->option_text("normal|nosym|none");
  app.add_option("--edition", edition, "desktop (no /etc/.productinfo) or server")
      ->transform(CLI::CheckedTransformer(std::map<std::string, Edition>{
          {"desktop", Edition::Desktop}, {"server", Edition::Server}}))
      ->option_text("desktop|server");
  app.add_option("--framework-status", framework_status,
                 "the content of /sys/kernel/security/tarpa/status (no file when not given)");
  app.add_option("--syslog", syslog_path,
                 "bind /dev/log and append every record received to this file (a path outside "
                 "the sandbox's mounts, e.g. under /tmp, outlives the sandbox)");
  app.add_option("--journal", journal, "the scene journal on (as on a machine) or switched off")
      ->transform(
          CLI::CheckedTransformer(std::map<std::string, bool>{{"on", true}, {"off", false}}))
      ->option_text("on|off");
  app.add_option("--file-systems", layout,
                 "/etc and /var/lib on one file system (as on a machine) or on one each")
      ->transform(CLI::CheckedTransformer(std::map<std::string, Layout>{
          {"one", Layout::OneFileSystem}, {"separate", Layout::Separate}}))
      ->option_text("one|separate");
  // The positional takes every word after --, so the command's own options are not read as the
  // sandbox's; required() makes a missing command a parse error.
  app.add_option("command", command, "the command and its arguments, after --")->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help or the error and returns its code: --help gives 0, any real parse
    // error becomes 2.
    return app.exit(e) == 0 ? 0 : 2;
  }

  // Checked before anything is mounted, so a run without root changes nothing.
  if (::geteuid() != 0) {
    std::fprintf(stderr,
                 "trelis-sandbox: refuses to run without root (it mounts over the "
                 "system's paths in a private mount namespace)\n");
    return 1;
  }
  try {
    // Entered before the Sandbox is built, so its mounts over the system paths are seen only by
    // this process and the command it starts.
    trelis::testing::enter_private_mount_namespace();
    Sandbox::Options options;
    options.plugin_manager = plugin_manager;
    options.edition = edition;
    // count tells an absent option from an empty one: an empty text given on the command line
    // still sets the status, while absence leaves it unset.
    if (app.count("--framework-status") > 0) options.framework_status = framework_status;
    options.journal = journal;
    options.layout = layout;
    Sandbox sandbox(options);
    // Declared after the sandbox, so at scope exit the catcher and the file are destroyed before
    // the sandbox.
    std::ofstream syslog_file;
    std::optional<SyslogCatcher> catcher;
    if (!syslog_path.empty()) {
      syslog_file.open(syslog_path, std::ios::app);
      if (!syslog_file) throw std::runtime_error("cannot open " + syslog_path);
      // The catcher's datagram socket at /dev/log lies inside the sandbox's mounts, so records the
      // command sends to syslog reach it.
      catcher.emplace(trelis::testing::SocketKind::Datagram, "/dev/log",
                      trelis::testing::JournalRecords::Kept);
    }
    // Returning leaves the try block, which destroys the catcher, the file and the sandbox before
    // main hands the status back.
    return run_command(command, catcher ? &*catcher : nullptr, syslog_file);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "trelis-sandbox: %s\n", e.what());
    return 1;
  }
}
