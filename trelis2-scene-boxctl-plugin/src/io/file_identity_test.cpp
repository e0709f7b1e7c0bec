#include "io/file_identity.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "io/fd.hpp"
#include "support/temp_dir.hpp"

namespace trelis {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A file "old" that a temporary file "new" (created 0600, as a writer creates it) will replace.
struct Replacement {
  TempDir dir;
  std::string old_path = dir.file("old");
  std::string new_path = dir.file("new");
  Fd fd{::open(new_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};

  // copy_identity for the new file, with the target resolved now.
  Status copy() const {
    auto target = resolve_write_target(old_path);
    if (!target) return std::unexpected(std::move(target.error()));
    return copy_identity(fd.get(), new_path, *target);
  }
};

struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// The user attributes of the file at `path`, by name.
std::map<std::string, std::string> user_attributes(const std::string& path) {
  std::map<std::string, std::string> attributes;
  char names[4096];
  ssize_t size = ::llistxattr(path.c_str(), names, sizeof names);
  EXPECT_GE(size, 0) << std::strerror(errno);
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    const std::string name = names + at;
    if (!name.starts_with("user.")) continue;
    std::string value(65536, '\0');
    ssize_t got = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    EXPECT_GE(got, 0) << name << ": " << std::strerror(errno);
    value.resize(static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    attributes[name] = value;
  }
  return attributes;
}

TEST(FileIdentityTest, TheNewFileTakesTheOldFilesMode) {
  struct Row {
    const char* name;
    mode_t mode;
  };
  const Row rows[] = {
      {"private", 0600},         {"readable by the group", 0640},
      {"readable by all", 0644}, {"executable", 0755},
      {"read-only", 0400},       {"set-user-id", 04755},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Replacement file;
    ASSERT_TRUE(file.fd.valid()) << std::strerror(errno);
    file.dir.write("old", "old content");
    ASSERT_EQ(::chmod(file.old_path.c_str(), row.mode), 0);
    auto copied = file.copy();
    ASSERT_TRUE(copied) << copied.error().joined();
    EXPECT_EQ(stat_of(file.new_path).st_mode & 07777, row.mode);
  }
}

// A FIFO put in the old file's place after its way was walked gives the new file nothing: the
// open does not wait for a writer, and the new file stays private.
TEST(FileIdentityTest, AnOldFileThatIsNoLongerARegularFileIsRefused) {
  Replacement file;
  ASSERT_TRUE(file.fd.valid()) << std::strerror(errno);
  file.dir.write("old", "old content");
  auto target = resolve_write_target(file.old_path);
  ASSERT_TRUE(target) << target.error().joined();
  ASSERT_EQ(::unlink(file.old_path.c_str()), 0);
  ASSERT_EQ(::mkfifo(file.old_path.c_str(), 0666), 0);
  auto copied = copy_identity(file.fd.get(), file.new_path, *target);
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().joined(),
            "refusing to replace " + file.old_path + ": it is a FIFO, not a regular file");
  EXPECT_EQ(stat_of(file.new_path).st_mode & 07777, 0600u);
}

// The old file is read-only: the attributes are set before the mode, which would refuse them to
// anyone but root.
TEST(FileIdentityTest, TheNewFileTakesTheOldFilesUserAttributes) {
  Replacement file;
  ASSERT_TRUE(file.fd.valid()) << std::strerror(errno);
  file.dir.write("old", "old content");
  std::string binary(3000, 'x');
  binary[10] = '\0';
  const std::map<std::string, std::string> attributes = {
      {"user.origin", "admin"}, {"user.empty", ""}, {"user.binary", binary}};
  for (const auto& [name, value] : attributes) {
    if (::lsetxattr(file.old_path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) {
      GTEST_SKIP() << "no user attributes on this file system: " << std::strerror(errno);
    }
  }
  ASSERT_EQ(::chmod(file.old_path.c_str(), 0444), 0);
  auto copied = file.copy();
  ASSERT_TRUE(copied) << copied.error().joined();
  EXPECT_EQ(user_attributes(file.new_path), attributes);
  EXPECT_EQ(stat_of(file.new_path).st_mode & 07777, 0444u);
}

// What the new file inherited and the old file lacks goes (a default ACL of the directory gives a
// new file an access ACL the same way); what both have takes the old file's value.
TEST(FileIdentityTest, TheNewFileLosesTheAttributesTheOldFileLacks) {
  Replacement file;
  ASSERT_TRUE(file.fd.valid()) << std::strerror(errno);
  file.dir.write("old", "old content");
  if (::lsetxattr(file.old_path.c_str(), "user.origin", "admin", 5, 0) != 0) {
    GTEST_SKIP() << "no user attributes on this file system: " << std::strerror(errno);
  }
  ASSERT_EQ(::lsetxattr(file.new_path.c_str(), "user.inherited", "x", 1, 0), 0);
  ASSERT_EQ(::lsetxattr(file.new_path.c_str(), "user.origin", "directory", 9, 0), 0);
  auto copied = file.copy();
  ASSERT_TRUE(copied) << copied.error().joined();
  EXPECT_EQ(user_attributes(file.new_path),
            (std::map<std::string, std::string>{{"user.origin", "admin"}}));
}

// Changing the owner clears the set-id bits, which the mode set afterwards brings back.
TEST(FileIdentityTest, AsRootTheNewFileTakesTheOldFilesOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives a file to another user";
  Replacement file;
  ASSERT_TRUE(file.fd.valid()) << std::strerror(errno);
  file.dir.write("old", "old content");
  ASSERT_EQ(::chown(file.old_path.c_str(), 1234, 4321), 0);
  ASSERT_EQ(::chmod(file.old_path.c_str(), 06750), 0);
  auto copied = file.copy();
  ASSERT_TRUE(copied) << copied.error().joined();
  const struct stat st = stat_of(file.new_path);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 4321u);
  EXPECT_EQ(st.st_mode & 07777, 06750u);
}

TEST(FileIdentityTest, WithoutAnOldFileANewFileIsNeverWritableByOthers) {
  struct Row {
    mode_t umask;
    mode_t mode;
  };
  const Row rows[] = {
      {022, 0644}, {0, 0644}, {002, 0644}, {027, 0640}, {077, 0600}, {0277, 0400}, {0777, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("umask " + std::to_string(row.umask));
    Replacement file;
    ASSERT_TRUE(file.fd.valid()) << std::strerror(errno);
    const mode_t old = ::umask(row.umask);
    const mode_t mode = new_file_mode();
    auto copied = file.copy();
    ::umask(old);
    EXPECT_EQ(mode, row.mode);
    ASSERT_TRUE(copied) << copied.error().joined();
    EXPECT_EQ(stat_of(file.new_path).st_mode & 07777, row.mode);
  }
}

TEST(FileIdentityTest, AFailureNamesTheCallAndItsPath) {
  struct Row {
    const char* name;
    bool old_file;
    bool closed_fd;
    bool link_after_resolving;  // the old file is made a link after its target was resolved
    std::string failure;
    std::string call;
    bool names_old;  // the failure names the old file, else the new one
  };
  const Row rows[] = {
      {"a closed descriptor, no old file", false, true, false, "Bad file descriptor (os error 9)",
       "fchmod", false},
      {"a closed descriptor, an old file", true, true, false, "Bad file descriptor (os error 9)",
       "fchown", false},
      {"the old file a link", false, false, true, "Too many levels of symbolic links (os error 40)",
       "openat", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Replacement file;
    ASSERT_TRUE(file.fd.valid()) << std::strerror(errno);
    if (row.old_file) file.dir.write("old", "old content");
    auto target = resolve_write_target(file.old_path);
    ASSERT_TRUE(target) << target.error().joined();
    if (row.link_after_resolving) fs::create_symlink("new", file.old_path);
    auto copied = copy_identity(row.closed_fd ? -1 : file.fd.get(), file.new_path, *target);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().joined(), row.failure);
    EXPECT_EQ(copied.error().root().call, row.call);
    EXPECT_EQ(copied.error().root().path, row.names_old ? file.old_path : file.new_path);
    EXPECT_EQ(stat_of(file.new_path).st_mode & 07777, 0600u) << "the new file stays private";
  }
}

}  // namespace
}  // namespace trelis
