// A fresh, writable copy of every fixed path of the system, with the built artifacts installed
// where the system loads them from. Lives inside the process's private mount namespace
// (enter_private_mount_namespace) and leaves nothing behind: all writes land on a tmpfs that is
// unmounted, with every other mount, when the Sandbox is destroyed.
//
// Mounted while a Sandbox lives: writable copies (overlays) of /etc and /var/lib, on one file
// system as on a machine installed as usual (Layout::OneFileSystem: the process enters a root of
// its own, an overlay of the machine's root file system holding both, with every other directory
// of the machine bound into it as it is; it goes back to the machine's root when the Sandbox
// goes) or each on one of its own (Layout::Separate), with no /var/lib/trelis-scene or
// /run/trelis-scene; overlays over /usr/bin, /usr/sbin, /usr/lib, /usr/lib64 and /run (so also
// /var/run); a new /dev holding only null, zero, full, random, urandom, tty, pts, shm and the
// fd/stdin/stdout/stderr/ptmx links; a tmpfs on /sys/kernel/security. None of the log socket
// paths (/dev/log, /var/run/syslog, /var/run/log) exists at the start.
//
// Installed: the interpreter stand-in and the box-control library (and the plug-in, once built)
// into kSystemLibDir; /etc/standin (so the stand-ins keep journals); the plug-in manager
// stand-in chosen by the options; the call tool at kCallTool and kRefusedCallTool; the
// administration program at kHalvoTool; the audit recorder in the place of libaudit.so.1, so that
// no record reaches the machine's kernel audit (kAuditRecords has them, one a line; a program
// that needs more of libaudit than the product does cannot run in the sandbox). An artifact that is
// not built is skipped: a test that needs one names its target in DEPENDS of
// trelis_add_sandbox_test.
//
// Every method throws std::runtime_error (or std::filesystem::filesystem_error) on failure.
#pragma once

#include <sys/types.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelis::testing {

// The directory the dynamic loader searches for the system's libraries, e.g.
// "/usr/lib/x86_64-linux-gnu" (a compile definition of the trelis_sandbox target).
inline constexpr const char* kSystemLibDir = TRELIS_SYSTEM_LIBDIR;
// The call tool (trelis-boxctl-call) at a permitted and at a refused path.
inline constexpr const char* kCallTool = "/usr/bin/tansel";
inline constexpr const char* kRefusedCallTool = "/usr/bin/tansel2";
inline constexpr const char* kHalvoTool = "/usr/sbin/trelis2-halvo-tool";
// The audit records that programs in the sandbox sent, as the recorder writes them:
//   type=<type> fd=<open|none> res=<result> <message>
inline constexpr const char* kAuditRecords = "/run/audit-records";

enum class PluginManagerKind {
  Normal,         // with trelis2_scene_plugin_merge_policy
  WithoutSymbol,  // loads, but lacks the function
  Unresolved,     // its function needs a symbol no library provides
  None,           // not installed
};

enum class Edition {
  Desktop,  // no /etc/.productinfo; plug-in manager in /usr/lib/aarch64-linux-gnu/
  Server,   // /etc/.productinfo; plug-in manager in /usr/lib64/
};

// The stand-ins that keep a journal in /etc/standin.
enum class Standin { Interpreter, PluginManager };

// Where /etc and /var/lib lie.
enum class Layout {
  OneFileSystem,  // on one file system, as on a machine installed as usual
  Separate,       // each on a file system of its own
};

class Sandbox {
 public:
  struct Options {
    PluginManagerKind plugin_manager = PluginManagerKind::Normal;
    Edition edition = Edition::Desktop;
    // Content of /sys/kernel/security/tarpa/status; no file when empty.
    std::optional<std::string> framework_status;
    // The scene journal (/var/lib/trelis-scene/journal, empty at the start) is on, as on a
    // machine; otherwise /etc/trelis-scene/journal.off switches it off.
    bool journal = true;
    Layout layout = Layout::OneFileSystem;
  };

  // Mounts and installs everything. Refuses (throws) outside a private mount namespace.
  Sandbox();
  explicit Sandbox(const Options& options);
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
  // Unmounts everything; never throws (problems are reported on standard error).
  ~Sandbox();

  // Writes `content` to `path`, creating missing parent directories; `mode` for a new file.
  void write_file(const std::string& path, std::string_view content, mode_t mode = 0644) const;
  // The whole content of `path`.
  [[nodiscard]] std::string read_file(const std::string& path) const;
  // The lines of the file at `path`, without their line breaks; none when there is no file.
  [[nodiscard]] std::vector<std::string> read_lines(const std::string& path) const;
  // Copies the file `from` (outside or inside the sandbox) to `to`, creating parent
  // directories and replacing what is there.
  void install_file(const std::string& from, const std::string& to, mode_t mode) const;

  // The scene document "/etc/trelis-scene/scene/qel_boxctl.json".
  void write_scene(std::string_view json) const;
  [[nodiscard]] std::string read_scene() const;

  // Writes the framework status file "/sys/kernel/security/tarpa/status", or removes it.
  void set_framework_status(std::optional<std::string_view> content) const;

  // Installs the plug-in manager stand-in of `kind` for `edition` (creating or removing
  // /etc/.productinfo) and removes it from the other edition's directory.
  void install_plugin_manager(PluginManagerKind kind, Edition edition) const;

  // Switches the scene journal on or off (see Options::journal).
  void switch_journal(bool on) const;

  // Makes the stand-in answer `result` for `function` from now on.
  void script_result(Standin standin, std::string_view function, int result) const;
  // The lines the stand-in journaled so far (empty when it has not been called).
  [[nodiscard]] std::vector<std::string> journal(Standin standin) const;

  // Makes every call of the stand-in's `function` wait, once it has started, until release():
  // a process calling it is then stopped in the middle of its edit, holding what it holds.
  void hold(std::string_view function) const;
  // Waits until a call of `function` is being held; throws after `seconds`.
  void wait_until_held(std::string_view function, int seconds = 10) const;
  void release(std::string_view function) const;

 private:
  void mount_all(Layout layout);
  void make_root();
  void enter_root();
  void leave_root() noexcept;
  void mount_dev();
  void install_artifacts(const Options& options);
  void install_audit_recorder() const;
  void unmount_all() noexcept;
  void mount(const char* source, const std::string& target, const char* type, unsigned long flags,
             const std::string& data);

  std::string state_dir_;             // a tmpfs holding every upper layer
  std::string root_;                  // the sandbox's own root; empty: the machine's
  int machine_root_ = -1;             // the machine's root while the process is in root_
  std::string working_directory_;     // the process's, kept across the change of root
  std::vector<std::string> mounted_;  // in mount order, paths in the machine's root
};

}  // namespace trelis::testing
