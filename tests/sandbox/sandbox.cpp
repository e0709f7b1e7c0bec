#include "sandbox.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mount_namespace.hpp"

namespace fs = std::filesystem;

namespace trelis::testing {
namespace {

// The built artifacts (compile definitions set from CMake generator expressions; empty when
// the project has no such target).
constexpr const char* kInterpreterArtifact = TRELIS_ARTIFACT_INTERPRETER;
constexpr const char* kBoxctlArtifact = TRELIS_ARTIFACT_BOXCTL;
constexpr const char* kBoxctlPluginArtifact = TRELIS_ARTIFACT_BOXCTL_PLUGIN;
constexpr const char* kPluginManagerArtifact = TRELIS_ARTIFACT_PLUGINMGR;
constexpr const char* kPluginManagerNoSymbolArtifact = TRELIS_ARTIFACT_PLUGINMGR_NOSYM;
constexpr const char* kPluginManagerUnresolvedArtifact = TRELIS_ARTIFACT_PLUGINMGR_UNRESOLVED;
constexpr const char* kCallToolArtifact = TRELIS_ARTIFACT_CALL_TOOL;
constexpr const char* kHalvoToolArtifact = TRELIS_ARTIFACT_HALVO_TOOL;
constexpr const char* kAuditRecorderArtifact = TRELIS_ARTIFACT_AUDIT_RECORDER;

// Every fixed directory that gets a writable overlay; /var/run is a link to /run.
constexpr const char* kOverlaid[] = {"/etc",       "/usr/bin", "/usr/sbin", "/usr/lib",
                                     "/usr/lib64", "/run",     "/var/lib"};
// Each name becomes an empty file in the new /dev, with the machine's node bound over it.
constexpr const char* kDeviceNodes[] = {"null", "zero", "full", "random", "urandom", "tty"};
constexpr const char* kFrameworkDir = "/sys/kernel/security";
constexpr const char* kFrameworkStatus = "/sys/kernel/security/tarpa/status";
constexpr const char* kSceneDocument = "/etc/trelis-scene/scene/qel_boxctl.json";
constexpr const char* kProductInfo = "/etc/.productinfo";
constexpr const char* kJournalParent = "/var/lib/trelis-scene";
constexpr const char* kLostCountDir = "/run/trelis-scene";
constexpr const char* kJournalOffSwitch = "/etc/trelis-scene/journal.off";
constexpr const char* kStandinDir = "/etc/standin";
// Where the audit recorder finds the machine's libaudit, to which it leaves the encoding.
constexpr const char* kRealAudit = "/etc/standin/libaudit.path";
constexpr const char* kAuditLibrary = "libaudit.so.1";
constexpr const char* kPluginManagerName = "libtrelis_scene_pluginmgr.so.0";
constexpr const char* kDesktopLibDir = "/usr/lib/aarch64-linux-gnu/";
constexpr const char* kServerLibDir = "/usr/lib64/";

// Paths the sandbox may write: the mounted copies and nothing else.
constexpr const char* kWritableRoots[] = {
    "/etc/", "/usr/bin/", "/usr/sbin/", "/usr/lib/", "/usr/lib64/",
    "/run/", "/var/run/", "/var/lib/",  "/dev/",     "/sys/kernel/security/"};

[[noreturn]] void fail_errno(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Refuses any path outside the sandbox's own mounts, so a test cannot reach a real path.
void require_writable(const std::string& path) {
  // Normalising first means "/etc/../home/x" is judged as "/home/x" and refused. Each root ends in
  // a slash, so "/etcx" or "/etc" itself does not match, and a relative path never does.
  std::string normal = fs::path(path).lexically_normal().string();
  for (const char* root : kWritableRoots) {
    if (normal.starts_with(root)) return;
  }
  throw std::runtime_error("the sandbox writes only its own mounted paths, not " + path);
}

bool built(const char* artifact) {
  // An artifact counts only when its definition is non-empty and the file is there, so a target
  // that is defined but not built is skipped too.
  return artifact[0] != '\0' && fs::exists(artifact);
}

std::string journal_path(Standin standin) {
  return std::string(kStandinDir) +
         (standin == Standin::Interpreter ? "/interpreter.journal" : "/pluginmgr.journal");
}

std::string results_path(Standin standin) {
  return std::string(kStandinDir) +
         (standin == Standin::Interpreter ? "/interpreter.results" : "/pluginmgr.results");
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

Sandbox::Sandbox() : Sandbox(Options{}) {}

Sandbox::Sandbox(const Options& options) {
  if (!in_private_mount_namespace()) {
    throw std::runtime_error(
        "the sandbox refuses to run outside a private mount namespace (run as root; the test "
        "binary enters one in main)");
  }
  // A failure halfway leaves mounts, and perhaps a changed root, behind. The destructor does not
  // run for a throwing constructor, so they are undone here.
  try {
    mount_all(options.layout);
    install_artifacts(options);
  } catch (...) {
    unmount_all();
    throw;
  }
}

Sandbox::~Sandbox() {
  unmount_all();
}

void Sandbox::mount(const char* source, const std::string& target, const char* type,
                    unsigned long flags, const std::string& data) {
  // A null type marks a bind, so the message names the source instead. Only a mount that succeeded
  // is recorded for unmounting.
  if (::mount(source, target.c_str(), type, flags, data.empty() ? nullptr : data.c_str()) != 0)
    fail_errno(std::string("mounting ") + (type ? type : source) + " on " + target);
  mounted_.push_back(target);
}

void Sandbox::mount_all(Layout layout) {
  char dir[] = "/tmp/trelis-sandbox.XXXXXX";
  if (::mkdtemp(dir) == nullptr) fail_errno("mkdtemp");
  // This is set before anything is mounted, so unmount_all can remove the directory even when the
  // tmpfs mount fails.
  state_dir_ = dir;
  mount("tmpfs", state_dir_, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0700");
  // make_root sets root_. Under Separate, root_ stays empty and every target below is the
  // machine's own path.
  if (layout == Layout::OneFileSystem) make_root();

  int layer = 0;
  for (const char* target : kOverlaid) {
    const std::string_view name = target;
    if (layout == Layout::OneFileSystem && (name == "/etc" || name == "/var/lib")) continue;
    // Each overlay gets its own upper and work directory, both on the state tmpfs, as overlayfs
    // needs them on one file system. For example, /usr/bin gets layer1 under Separate but layer0
    // under OneFileSystem, where /etc is skipped.
    std::string base = state_dir_ + "/layer" + std::to_string(layer++);
    fs::create_directories(base + "/upper");
    fs::create_directories(base + "/work");
    // lowerdir names the machine's path, read before the chroot, and the overlay lands on the same
    // path under root_.
    mount("overlay", root_ + target, "overlay", 0,
          std::string("lowerdir=") + target + ",upperdir=" + base + "/upper,workdir=" + base +
              "/work");
  }
  mount_dev();
  // No log socket at any of the writer's paths: tests bind the ones they want.
  for (const char* path : {"/run/syslog", "/run/log"}) fs::remove_all(root_ + path);
  // A fresh scene journal (and its lost count), whatever the machine has.
  for (const char* path : {kJournalParent, kLostCountDir}) fs::remove_all(root_ + path);
  // This hides whatever the machine has at this path, so the status file written later is the
  // sandbox's own.
  mount("tmpfs", root_ + kFrameworkDir, "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=0755");
  if (!root_.empty()) enter_root();
}

// A root of the sandbox's own: an overlay of the machine's root file system, which holds /etc
// and /var/lib (and so gives both a writable copy on one file system), with every other
// directory of the machine's root and of /var bound into it as it is. /tmp is bound without
// what is mounted below it (the sandboxes' own state among it).
void Sandbox::make_root() {
  root_ = state_dir_ + "/root";
  const std::string base = state_dir_ + "/root-layer";
  for (const std::string& made : {root_, base + "/upper", base + "/work"})
    fs::create_directories(made);
  // Writes into the root land in the upper layer on the state tmpfs, and the machine's files stay
  // as they are.
  mount("overlay", root_, "overlay", 0,
        "lowerdir=/,upperdir=" + base + "/upper,workdir=" + base + "/work");
  auto bind_directories_of = [&](const std::string& directory, std::string_view copied) {
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
      const std::string name = entry.path().filename().string();
      // is_directory follows links, so links are caught by is_symlink and come through the overlay
      // of / unchanged. /var is left out here and bound entry by entry below, so that /var/lib
      // keeps the overlay's writable copy.
      if (name == copied || (directory == "/" && name == "var") || !entry.is_directory() ||
          entry.is_symlink())
        continue;
      const std::string from = entry.path().string();
      // The target exists already, since the overlay of / shows the same directory.
      mount(from.c_str(), root_ + from, nullptr, MS_BIND | (name == "tmp" ? 0 : MS_REC), "");
    }
  };
  bind_directories_of("/", "etc");
  bind_directories_of("/var", "lib");
}

// Enters the sandbox's root, in the working directory the process had.
void Sandbox::enter_root() {
  // This is kept as a path because the same path is reached again inside the new root.
  working_directory_ = fs::current_path().string();
  // An O_PATH handle on the machine's root is the way back after the chroot: leave_root calls
  // fchdir on it, then chroot(".").
  machine_root_ = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (machine_root_ < 0) fail_errno("opening /");
  if (::chroot(root_.c_str()) != 0) fail_errno("chroot " + root_);
  if (::chdir(working_directory_.c_str()) != 0 && ::chdir("/") != 0) fail_errno("chdir");
}

void Sandbox::leave_root() noexcept {
  // Nothing is done when the root was never entered, as under Separate or after an early failure.
  if (machine_root_ < 0) return;
  if (::fchdir(machine_root_) != 0 || ::chroot(".") != 0)
    std::fprintf(stderr, "sandbox: going back to the machine's root: %s\n", std::strerror(errno));
  ::close(machine_root_);
  machine_root_ = -1;
  if (::chdir(working_directory_.c_str()) != 0 && ::chdir("/") != 0)
    std::fprintf(stderr, "sandbox: no working directory: %s\n", std::strerror(errno));
}

// A tmpfs on /dev with the machine's harmless devices bound into it and no /dev/log.
void Sandbox::mount_dev() {
  // The machine's /dev is bound aside first, because the tmpfs below covers /dev itself (Separate)
  // or its bound copy in root_ (OneFileSystem). After that, the nodes are reachable only through
  // this second path.
  std::string old = state_dir_ + "/olddev";
  fs::create_directory(old);
  mount("/dev", old, nullptr, MS_BIND | MS_REC, "");
  const std::string dev = root_ + "/dev";
  mount("tmpfs", dev, "tmpfs", MS_NOSUID, "mode=0755");
  for (const char* node : kDeviceNodes) {
    std::string target = dev + "/" + node;
    // A bind over a file needs an existing file as its target.
    std::ofstream(target).close();
    mount((old + "/" + node).c_str(), target, nullptr, MS_BIND, "");
  }
  fs::create_directory(dev + "/pts");
  // pts is bound only when the machine has a ptmx there, which the ptmx link points at.
  if (fs::exists(old + "/pts/ptmx"))
    mount((old + "/pts").c_str(), dev + "/pts", nullptr, MS_BIND, "");
  fs::create_directory(dev + "/shm");
  mount("tmpfs", dev + "/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777");
  fs::create_symlink("/proc/self/fd", dev + "/fd");
  fs::create_symlink("/proc/self/fd/0", dev + "/stdin");
  fs::create_symlink("/proc/self/fd/1", dev + "/stdout");
  fs::create_symlink("/proc/self/fd/2", dev + "/stderr");
  fs::create_symlink("pts/ptmx", dev + "/ptmx");
  // The machine's /dev is needed no longer; detaching it also detaches its submounts.
  if (::umount2(old.c_str(), MNT_DETACH) != 0) fail_errno("unmounting " + old);
  // It is already detached, so it must leave mounted_, or unmount_all would try it again.
  std::erase(mounted_, old);
}

void Sandbox::install_artifacts(const Options& options) {
  fs::create_directories(kStandinDir);
  std::string libdir = std::string(kSystemLibDir) + "/";
  // Unlike the rest, the interpreter is copied without the built() check, so its artifact must
  // exist.
  install_file(kInterpreterArtifact, libdir + "libtarpainterpreter.so.1", 0755);
  if (built(kBoxctlArtifact))
    install_file(kBoxctlArtifact, libdir + "libtrelis_scene_boxctl.so.0", 0755);
  if (built(kBoxctlPluginArtifact))
    install_file(kBoxctlPluginArtifact, libdir + "libtrelis_scene_boxctl_plugin.so.0", 0755);
  if (built(kCallToolArtifact)) {
    // The same binary goes to two paths, one permitted and one refused.
    install_file(kCallToolArtifact, kCallTool, 0755);
    install_file(kCallToolArtifact, kRefusedCallTool, 0755);
  }
  if (built(kHalvoToolArtifact)) install_file(kHalvoToolArtifact, kHalvoTool, 0755);
  install_plugin_manager(options.plugin_manager, options.edition);
  install_audit_recorder();
  if (options.framework_status) set_framework_status(*options.framework_status);
  switch_journal(options.journal);
}

// The recorder takes the place of the machine's libaudit.so.1, which it finds through kRealAudit.
void Sandbox::install_audit_recorder() const {
  const std::string library = std::string(kSystemLibDir) + "/" + kAuditLibrary;
  // This is skipped when the recorder was not built or the sandbox has no such library to stand in
  // for.
  if (!built(kAuditRecorderArtifact) || !fs::exists(library)) return;
  // canonical resolves the soname link to the real library before the link is removed.
  write_file(kRealAudit, fs::canonical(library).string());
  // Removing the link first keeps copy_file from writing through it onto the real library that
  // kRealAudit names.
  fs::remove(library);
  install_file(kAuditRecorderArtifact, library, 0755);
}

void Sandbox::switch_journal(bool on) const {
  if (on) {
    fs::remove(kJournalOffSwitch);
  } else {
    write_file(kJournalOffSwitch, "");
  }
}

void Sandbox::unmount_all() noexcept {
  // The root is left first, since mounted_ holds paths as the machine's root sees them.
  leave_root();
  // Newest first, because later mounts sit inside earlier ones: every overlay under root_ and
  // every layer on the state tmpfs.
  for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it) {
    if (::umount2(it->c_str(), MNT_DETACH) != 0)
      std::fprintf(stderr, "sandbox: unmounting %s: %s\n", it->c_str(), std::strerror(errno));
  }
  mounted_.clear();
  // Once its tmpfs is gone, the mkdtemp directory is empty again. Clearing the fields makes a
  // repeated call harmless.
  if (!state_dir_.empty() && ::rmdir(state_dir_.c_str()) != 0)
    std::fprintf(stderr, "sandbox: removing %s: %s\n", state_dir_.c_str(), std::strerror(errno));
  state_dir_.clear();
}

void Sandbox::write_file(const std::string& path, std::string_view content, mode_t mode) const {
  require_writable(path);
  fs::create_directories(fs::path(path).parent_path());
  // This is checked before the stream creates the file, so only a new file gets `mode` and an
  // existing one keeps its own.
  bool existed = fs::exists(path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  // This is checked after close, so a failed flush of the buffered content is caught too.
  if (!out) throw std::runtime_error("writing " + path + " failed");
  if (!existed && ::chmod(path.c_str(), mode) != 0) fail_errno("chmod " + path);
}

std::string Sandbox::read_file(const std::string& path) const {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void Sandbox::install_file(const std::string& from, const std::string& to, mode_t mode) const {
  require_writable(to);
  fs::create_directories(fs::path(to).parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  if (::chmod(to.c_str(), mode) != 0) fail_errno("chmod " + to);
}

void Sandbox::write_scene(std::string_view json) const {
  write_file(kSceneDocument, json);
}

std::string Sandbox::read_scene() const {
  return read_file(kSceneDocument);
}

void Sandbox::set_framework_status(std::optional<std::string_view> content) const {
  if (content) {
    write_file(kFrameworkStatus, *content);
  } else {
    fs::remove(kFrameworkStatus);
  }
}

void Sandbox::install_plugin_manager(PluginManagerKind kind, Edition edition) const {
  std::string desktop = std::string(kDesktopLibDir) + kPluginManagerName;
  std::string server = std::string(kServerLibDir) + kPluginManagerName;
  // Both editions' copies go first, so at most one exists afterwards, and None leaves neither.
  fs::remove(desktop);
  fs::remove(server);
  if (edition == Edition::Server) {
    write_file(kProductInfo, "");
  } else {
    fs::remove(kProductInfo);
  }
  if (kind == PluginManagerKind::None) return;
  const char* artifact = kind == PluginManagerKind::Normal ? kPluginManagerArtifact
                         : kind == PluginManagerKind::WithoutSymbol
                             ? kPluginManagerNoSymbolArtifact
                             : kPluginManagerUnresolvedArtifact;
  install_file(artifact, edition == Edition::Server ? server : desktop, 0755);
}

void Sandbox::script_result(Standin standin, std::string_view function, int result) const {
  std::string path = results_path(standin);
  std::string kept;
  if (fs::exists(path)) {
    for (const std::string& line : lines_of(read_file(path))) {
      // Every other function's line is kept and this one's is dropped, compared by the first word.
      // For example, with "open 0" and "close 1" stored, scripting open as 5 writes "close 1" then
      // "open 5".
      if (line.substr(0, line.find(' ')) != function) kept += line + "\n";
    }
  }
  write_file(path, kept + std::string(function) + " " + std::to_string(result) + "\n");
}

std::vector<std::string> Sandbox::read_lines(const std::string& path) const {
  if (!fs::exists(path)) return {};
  return lines_of(read_file(path));
}

std::vector<std::string> Sandbox::journal(Standin standin) const {
  return read_lines(journal_path(standin));
}

void Sandbox::hold(std::string_view function) const {
  // A call of the function is held while this .hold file exists, and release removes it.
  write_file(std::string(kStandinDir) + "/" + std::string(function) + ".hold", "");
}

void Sandbox::wait_until_held(std::string_view function, int seconds) const {
  std::string held = std::string(kStandinDir) + "/" + std::string(function) + ".held";
  // Polls every 10 ms. With the default 10 seconds that is at most 1000 checks, and with 0 it
  // throws unless the .held file is there at the first check.
  for (int waited_ms = 0; !fs::exists(held); waited_ms += 10) {
    if (waited_ms >= seconds * 1000)
      throw std::runtime_error("no call of " + std::string(function) + " was held");
    ::usleep(10 * 1000);
  }
}

void Sandbox::release(std::string_view function) const {
  fs::remove(std::string(kStandinDir) + "/" + std::string(function) + ".hold");
}

}  // namespace trelis::testing
