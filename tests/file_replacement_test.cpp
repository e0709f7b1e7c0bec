// Replacing the system's files: no other user can open a file while it is being written, a new
// file is never writable by others, a replaced file keeps its owner, group, mode, extended
// attributes and symbolic link, a link is followed only where no other user can change it, and
// only a regular file is ever replaced.
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "sandbox_fixture.hpp"
#include "scene_fixtures.hpp"

namespace trelis::testing {
namespace {

namespace fs = std::filesystem;

class FileReplacementTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    sandbox->write_scene(box_scene());
    sandbox->write_file(kPolicyText, "");
    sandbox->write_file("/etc/trelis-scene/config.json", R"({"version": 1})");
  }
};

mode_t mode_of(const char* path) {
  struct stat st {};
  EXPECT_EQ(::stat(path, &st), 0) << path;
  return st.st_mode & 07777;
}

// Library edits and the program's writes under umask 0, watched by an unprivileged user who
// opens every file the moment it appears: the temporary files are 0600 from their creation on.
TEST_F(FileReplacementTest, NoOtherUserOpensAFileBeingWritten) {
  auto watched = std::async(std::launch::async, [] {
    return run({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                TRELIS_TEMPORARY_WATCH_PROBE, "/run/watch-stop", "/etc/trelis-scene",
                "/etc/trelis-scene/scene", "/etc/trelis-scene/policy"});
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string edits = "umask 0; for i in $(seq 20); do ";
  edits += std::string(kCallTool) + " --sync 1 set_attr alice box$i 1 >/dev/null; ";
  edits += std::string(kHalvoTool) + " sync all; ";
  edits += std::string(kHalvoTool) + " config set --initialized true; done";
  RunResult edited = run({"/bin/sh", "-c", edits});
  ASSERT_EQ(edited.exit_code, 0) << edited.err;
  sandbox->write_file("/run/watch-stop", "");
  RunResult watch = watched.get();
  ASSERT_EQ(watch.exit_code, 0) << watch.err;
  EXPECT_TRUE(watch.out.starts_with("created ")) << watch.out;
  EXPECT_NE(watch.out, "created 0\n") << "the watcher saw no temporary file";
  EXPECT_EQ(watch.out.find("opened"), std::string::npos) << watch.out;
}

TEST_F(FileReplacementTest, ANewFileIsNeverWritableByOthers) {
  ASSERT_EQ(::unlink(kPolicyText), 0);
  ASSERT_EQ(::unlink(kSceneDocument), 0);
  sandbox->write_file("/run/base.json", box_scene());
  sandbox->write_file("/run/add.json", box_scene(true, "disabled", "", R"("alice")"));
  const std::string commands = std::string("umask 0 && ") + kHalvoTool +
                               " merge -b /run/base.json -a /run/add.json -o " + kSceneDocument +
                               " && " + kHalvoTool + " sync all";
  RunResult made = run({"/bin/sh", "-c", commands});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  EXPECT_EQ(mode_of(kSceneDocument), 0644u);
  EXPECT_EQ(mode_of(kPolicyText), 0644u);
}

// A POSIX ACL granting user 1000 read and write, in the kernel's extended attribute form.
std::string acl_for_user_1000() {
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  const Entry entries[] = {
      {0x01, 6, ~0u}, {0x02, 6, 1000}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}};
  std::string acl(4, '\0');
  acl[0] = 2;  // version
  for (const Entry& entry : entries)
    acl.append(reinterpret_cast<const char*>(&entry), sizeof entry);
  return acl;
}

std::string attribute(const char* path, const char* name) {
  char value[256];
  ssize_t size = ::lgetxattr(path, name, value, sizeof value);
  return size < 0 ? std::string("(none: ") + std::strerror(errno) + ")"
                  : std::string(value, static_cast<std::size_t>(size));
}

TEST_F(FileReplacementTest, AReplacedFileKeepsItsOwnerModeAndAttributes) {
  const std::string acl = acl_for_user_1000();
  std::string kept_acl;
  for (const char* path : {kSceneDocument, kPolicyText}) {
    if (::lsetxattr(path, "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
      GTEST_SKIP() << "no POSIX ACLs on this file system: " << std::strerror(errno);
    }
    ASSERT_EQ(::chown(path, 1000, 1000), 0);
    ASSERT_EQ(::chmod(path, 0640), 0);  // also narrows the ACL's mask to reading
    ASSERT_EQ(::lsetxattr(path, "user.origin", "admin", 5, 0), 0) << std::strerror(errno);
    ASSERT_EQ(::lsetxattr(path, "trusted.origin", "root", 4, 0), 0) << std::strerror(errno);
    kept_acl = attribute(path, "system.posix_acl_access");
  }
  ASSERT_EQ(call({"--sync", "1", "set_attr", "alice", "work", "1"}), 0);

  for (const char* path : {kSceneDocument, kPolicyText}) {
    SCOPED_TRACE(path);
    struct stat st {};
    ASSERT_EQ(::lstat(path, &st), 0);
    EXPECT_EQ(st.st_uid, 1000u);
    EXPECT_EQ(st.st_gid, 1000u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(attribute(path, "user.origin"), "admin");
    EXPECT_EQ(attribute(path, "trusted.origin"), "root");
    EXPECT_EQ(attribute(path, "system.posix_acl_access"), kept_acl);
  }
  EXPECT_EQ(saved_boxes(sandbox->read_scene()), (std::vector<BoxItem>{{"alice", "work", true}}));
}

// The directories hold a default ACL granting user 1000 reading and writing: a replaced file
// that had no ACL gets none (its temporary file inherited one), for a library edit and for sync,
// and keeps its mode. A file made new takes the directory's ACL, narrowed by its mode to reading.
TEST_F(FileReplacementTest, ADefaultAclOfTheDirectoryNeverWidensAReplacedFile) {
  for (const char* dir : {"/etc/trelis-scene/scene", "/etc/trelis-scene/policy"}) {
    RunResult acl = run({"/usr/bin/setfacl", "-d", "-m", "u:1000:rw", dir});
    if (acl.exit_code != 0) GTEST_SKIP() << "no POSIX ACLs on this file system: " << acl.err;
  }
  const std::string no_acl = "(none: " + std::string(std::strerror(ENODATA)) + ")";
  auto expect_no_acl = [&](const char* path) {
    SCOPED_TRACE(path);
    EXPECT_EQ(attribute(path, "system.posix_acl_access"), no_acl);
    EXPECT_EQ(mode_of(path), 0640u);
  };
  for (const char* path : {kSceneDocument, kPolicyText}) ASSERT_EQ(::chmod(path, 0640), 0);

  ASSERT_EQ(call({"--sync", "1", "set_attr", "alice", "work", "1"}), 0);
  expect_no_acl(kSceneDocument);
  expect_no_acl(kPolicyText);

  sandbox->write_file(kPolicyText, "stale");
  RunResult synced = run({kHalvoTool, "sync", "-v", "all"});
  ASSERT_EQ(synced.exit_code, 0) << synced.err;
  ASSERT_NE(synced.out.find("changed " + std::string(kPolicyText) + "\n"), std::string::npos)
      << synced.out;
  expect_no_acl(kPolicyText);

  ASSERT_EQ(::unlink(kPolicyText), 0);
  synced = run({kHalvoTool, "sync", "all"});
  ASSERT_EQ(synced.exit_code, 0) << synced.err;
  EXPECT_EQ(mode_of(kPolicyText), 0644u);
  RunResult acl = run({"/usr/bin/getfacl", "-n", "-c", "-E", kPolicyText});
  EXPECT_EQ(acl.out, "user::rw-\nuser:1000:rw-\ngroup::r-x\nmask::r--\nother::r--\n\n");
}

// The scene document is a link into another directory (relative, through a second link): the
// edit replaces the file at the end of the links, beside it, and leaves both links.
TEST_F(FileReplacementTest, AWriteThroughASymbolicLinkReplacesItsTarget) {
  sandbox->write_file("/etc/trelis-scene/kept/scene.json", box_scene());
  ASSERT_EQ(::unlink(kSceneDocument), 0);
  fs::create_symlink("../kept/scene.json", "/etc/trelis-scene/kept/current.json");
  fs::create_symlink("../kept/current.json", kSceneDocument);

  ASSERT_EQ(call({"--sync", "1", "set_attr", "alice", "work", "1"}), 0);

  EXPECT_TRUE(fs::is_symlink(kSceneDocument));
  EXPECT_EQ(fs::read_symlink(kSceneDocument), "../kept/current.json");
  EXPECT_TRUE(fs::is_symlink("/etc/trelis-scene/kept/current.json"));
  EXPECT_EQ(saved_boxes(sandbox->read_file("/etc/trelis-scene/kept/scene.json")),
            (std::vector<BoxItem>{{"alice", "work", true}}));
  for (const auto& entry : fs::directory_iterator("/etc/trelis-scene/scene")) {
    EXPECT_EQ(entry.path(), kSceneDocument) << "nothing is written beside the link";
  }
}

// The policy text is kept as a link into a directory of user 65534, who replaces the file there
// with a link to a file only root may read and write: neither the program nor the library
// follows the administrator's link, and the victim keeps its content.
TEST_F(FileReplacementTest, ALinkIntoAnotherUsersDirectoryIsNotFollowed) {
  fs::create_directory("/run/nobody");
  ASSERT_EQ(::chown("/run/nobody", 65534, 65534), 0);
  sandbox->write_file("/etc/victim", "secret", 0600);
  fs::create_symlink("/etc/victim", "/run/nobody/qel_boxctl.policy");
  ASSERT_EQ(::lchown("/run/nobody/qel_boxctl.policy", 65534, 65534), 0);
  ASSERT_EQ(::unlink(kPolicyText), 0);
  fs::create_symlink("/run/nobody/qel_boxctl.policy", kPolicyText);
  const std::string refusal =
      "refusing to follow the symbolic link /etc/trelis-scene/policy/qel_boxctl.policy: the "
      "directory /run/nobody on the way to its target belongs to user 65534";

  RunResult synced = run({kHalvoTool, "sync", "all"});
  EXPECT_EQ(synced.exit_code, 1);
  EXPECT_NE(synced.err.find(refusal), std::string::npos) << synced.err;
  EXPECT_EQ(call({"--sync", "1", "set_attr", "alice", "work", "1"}), 1);
  ASSERT_FALSE(syslog->messages().empty());
  EXPECT_EQ(syslog->messages().back(),
            "when updating box list: failed to save policy data: " + refusal);

  EXPECT_EQ(sandbox->read_file("/etc/victim"), "secret");
  EXPECT_EQ(mode_of("/etc/victim"), 0600u);
  EXPECT_EQ(saved_boxes(sandbox->read_scene()), std::vector<BoxItem>{}) << "nothing was saved";
  EXPECT_EQ(fs::read_symlink(kPolicyText), "/run/nobody/qel_boxctl.policy");
}

// The scene document as a root-owned link to /etc/trelis-scene/kept/scene.json.
void link_scene_to_kept() {
  fs::create_directories("/etc/trelis-scene/kept");
  fs::rename(kSceneDocument, "/etc/trelis-scene/kept/scene.json");
  fs::create_symlink("/etc/trelis-scene/kept/scene.json", kSceneDocument);
}

// A parameterised test's name from its row's `what`, anything but letters and digits made "_".
template <class Row>
std::string name_of(const ::testing::TestParamInfo<Row>& row) {
  std::string name = row.param.what;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

struct UnsafeLink {
  const char* what;
  void (*arrange)();
  const char* refusal;
};

class UnsafeLinkTest : public FileReplacementTest,
                       public ::testing::WithParamInterface<UnsafeLink> {};

// Links whose way another user could change are refused, each with what made it unsafe; the file
// at the end is left as it was.
TEST_P(UnsafeLinkTest, IsRefusedAndNothingIsWritten) {
  GetParam().arrange();
  const bool kept = fs::exists("/etc/trelis-scene/kept/scene.json");
  const std::string before = kept ? sandbox->read_file("/etc/trelis-scene/kept/scene.json") : "";

  EXPECT_EQ(call({"--sync", "1", "set_attr", "alice", "work", "1"}), 1);
  ASSERT_FALSE(syslog->messages().empty());
  EXPECT_EQ(syslog->messages().back(),
            std::string("when updating box list: failed to save json data: ") + GetParam().refusal);
  if (kept) {
    EXPECT_EQ(sandbox->read_file("/etc/trelis-scene/kept/scene.json"), before);
  }
  sandbox->write_file("/run/base.json", box_scene());
  RunResult merged = run(
      {kHalvoTool, "merge", "-b", "/run/base.json", "-a", "/run/base.json", "-o", kSceneDocument});
  EXPECT_EQ(merged.exit_code, 1);
  EXPECT_NE(merged.err.find(GetParam().refusal), std::string::npos) << merged.err;
}

INSTANTIATE_TEST_SUITE_P(
    Links, UnsafeLinkTest,
    ::testing::Values(
        UnsafeLink{"in a group-writable directory of root",
                   [] {
                     link_scene_to_kept();
                     fs::permissions("/etc/trelis-scene/scene", fs::perms(0775));
                   },
                   "refusing to follow the symbolic link /etc/trelis-scene/scene/qel_boxctl.json: "
                   "the directory /etc/trelis-scene/scene on the way to it is writable by group "
                   "or others (mode 0775)"},
        UnsafeLink{"owned by another user",
                   [] {
                     link_scene_to_kept();
                     ASSERT_EQ(::lchown(kSceneDocument, 1000, 1000), 0);
                   },
                   "refusing to follow the symbolic link /etc/trelis-scene/scene/qel_boxctl.json: "
                   "it belongs to user 1000"},
        UnsafeLink{"to a directory others may write",
                   [] {
                     link_scene_to_kept();
                     fs::permissions("/etc/trelis-scene/kept", fs::perms(0777));
                   },
                   "refusing to follow the symbolic link /etc/trelis-scene/scene/qel_boxctl.json: "
                   "the directory /etc/trelis-scene/kept on the way to its target is writable by "
                   "group or others (mode 0777)"}),
    name_of<UnsafeLink>);

// A node that is not a regular file, made in the sandbox: a device like /dev/null or /dev/zero
// (whose content never ends), or a FIFO.
struct SpecialNode {
  const char* what;
  const char* path;
  mode_t type;
  dev_t device;
  const char* kind;  // as the refusal names it
};

class SpecialNodeTest : public FileReplacementTest,
                        public ::testing::WithParamInterface<SpecialNode> {
 protected:
  void SetUp() override {
    FileReplacementTest::SetUp();
    ASSERT_EQ(::mknod(GetParam().path, GetParam().type | 0666, GetParam().device), 0)
        << std::strerror(errno);
    ASSERT_EQ(::chmod(GetParam().path, 0666), 0);  // whatever the umask
    before_ = node();
  }

  struct stat node() const {
    struct stat st {};
    EXPECT_EQ(::lstat(GetParam().path, &st), 0);
    return st;
  }

  // `link` made a root-owned link to the node in place of its file.
  void link_to_node(const char* link) const {
    fs::remove(link);
    fs::create_symlink(GetParam().path, link);
  }

  // The refusal of a write to `link`.
  std::string refusal(const char* link) const {
    return std::string("refusing to replace ") + link + ": its target " + GetParam().path + " is " +
           GetParam().kind + ", not a regular file";
  }

  // The node is as it was: its type, device, mode and owner; and `link` still leads to it.
  void expect_untouched(const char* link) const {
    const struct stat now = node();
    EXPECT_EQ(now.st_mode, before_.st_mode);
    EXPECT_EQ(now.st_rdev, before_.st_rdev);
    EXPECT_EQ(now.st_uid, before_.st_uid);
    EXPECT_EQ(now.st_gid, before_.st_gid);
    EXPECT_EQ(now.st_ino, before_.st_ino);
    EXPECT_EQ(fs::read_symlink(link), GetParam().path);
  }

 private:
  struct stat before_ {};
};

// A write at whose end is a device or a FIFO is refused before anything is written or read
// (bounded by `timeout`: a device read as a file would never end), and the node stays as it was.
TEST_P(SpecialNodeTest, IsNeverReplacedNorRead) {
  const std::vector<std::string> timeout{"/usr/bin/timeout", "60"};
  auto bounded = [&](std::vector<std::string> argv) {
    argv.insert(argv.begin(), timeout.begin(), timeout.end());
    return run(argv);
  };
  link_to_node(kPolicyText);
  const std::string scene = sandbox->read_scene();

  RunResult synced = bounded({kHalvoTool, "sync", "all"});
  EXPECT_EQ(synced.exit_code, 1);
  EXPECT_EQ(synced.err, refusal(kPolicyText) + "\n");
  expect_untouched(kPolicyText);

  EXPECT_EQ(library_result(bounded({kCallTool, "--sync", "1", "set_attr", "alice", "work", "1"})),
            1);
  ASSERT_FALSE(syslog->messages().empty());
  EXPECT_EQ(syslog->messages().back(),
            "when updating box list: failed to save policy data: " + refusal(kPolicyText));
  EXPECT_EQ(sandbox->read_scene(), scene) << "nothing is written";
  expect_untouched(kPolicyText);

  sandbox->write_file("/run/base.json", box_scene());
  link_to_node(kSceneDocument);
  RunResult merged = bounded(
      {kHalvoTool, "merge", "-b", "/run/base.json", "-a", "/run/base.json", "-o", kSceneDocument});
  EXPECT_EQ(merged.exit_code, 1);
  EXPECT_NE(merged.err.find(refusal(kSceneDocument)), std::string::npos) << merged.err;
  expect_untouched(kSceneDocument);
  for (const char* dir : {"/etc/trelis-scene/scene", "/etc/trelis-scene/policy", "/dev"}) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, SpecialNodeTest,
    ::testing::Values(SpecialNode{"a device like dev null", "/dev/trelis-null", S_IFCHR,
                                  makedev(1, 3), "a character device"},
                      SpecialNode{"a device like dev zero", "/dev/trelis-zero", S_IFCHR,
                                  makedev(1, 5), "a character device"},
                      SpecialNode{"a FIFO", "/run/trelis-fifo", S_IFIFO, 0, "a FIFO"}),
    name_of<SpecialNode>);

// A chain of links that loops fails as the system fails it, naming the last link read.
TEST_F(FileReplacementTest, ALoopOfLinksFails) {
  fs::create_directories("/etc/trelis-scene/kept");
  fs::create_symlink("b", "/etc/trelis-scene/kept/a");
  fs::create_symlink("a", "/etc/trelis-scene/kept/b");
  fs::remove(kPolicyText);
  fs::create_symlink("../kept/a", kPolicyText);

  RunResult synced = run({kHalvoTool, "sync", "-v", "all"});
  EXPECT_EQ(synced.exit_code, 1);
  EXPECT_NE(synced.err.find("Too many levels of symbolic links (os error 40)"), std::string::npos)
      << synced.err;
  EXPECT_EQ(call({"--sync", "1", "set_attr", "alice", "work", "1"}), 1);
  ASSERT_FALSE(syslog->messages().empty());
  EXPECT_EQ(syslog->messages().back(),
            "when updating box list: failed to save policy data: Too many levels of symbolic "
            "links (os error 40)");
}

}  // namespace
}  // namespace trelis::testing
