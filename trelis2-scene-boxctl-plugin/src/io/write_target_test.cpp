#include "io/write_target.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.hpp"

namespace trelis {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Where a write lands without links: the directory of the path, reached name by name.
TEST(WriteTargetTest, APlainPathIsItsOwnTarget) {
  TempDir dir;
  fs::create_directory(dir.file("sub"));
  for (const std::string& path :
       {dir.file("sub/file"), dir.file("./sub//file"), dir.file("sub/../sub/file")}) {
    SCOPED_TRACE(path);
    auto target = resolve_write_target(path);
    ASSERT_TRUE(target) << target.error().joined();
    EXPECT_EQ(target->path(), dir.file("sub/file"));
    EXPECT_EQ(target->name, "file");
    struct stat opened {
    }, named{};
    ASSERT_EQ(::fstat(target->directory.get(), &opened), 0);
    ASSERT_EQ(::stat(dir.file("sub").c_str(), &named), 0);
    EXPECT_EQ(opened.st_ino, named.st_ino);
  }
}

// The temporary directory itself is open to others (/tmp, mode 1777): a link below it could be
// changed by another user, and is refused; a plain file there is not.
TEST(WriteTargetTest, ALinkBelowADirectoryOthersMayWriteIsRefused) {
  TempDir dir;
  struct stat tmp {};
  ASSERT_EQ(::stat(fs::temp_directory_path().c_str(), &tmp), 0);
  if ((tmp.st_mode & 022) == 0) GTEST_SKIP() << "the temporary directory is closed to others";
  dir.write("file", "x");
  fs::create_symlink("file", dir.file("link"));
  auto target = resolve_write_target(dir.file("link"));
  ASSERT_FALSE(target);
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(tmp.st_mode & 07777));
  EXPECT_EQ(target.error().joined(), "refusing to follow the symbolic link " + dir.file("link") +
                                         ": the directory " + fs::temp_directory_path().string() +
                                         " on the way to it is writable by group or others (mode " +
                                         mode + ")");
  EXPECT_TRUE(resolve_write_target(dir.file("file")));
}

// A strict walk trusts no directory that another user could change, link or not: the
// temporary directory (/tmp, mode 1777) on the way is refused; the root's own directories are
// not.
TEST(WriteTargetTest, AStrictWalkRefusesEveryDirectoryOthersMayWrite) {
  TempDir dir;
  struct stat tmp {};
  ASSERT_EQ(::stat(fs::temp_directory_path().c_str(), &tmp), 0);
  if ((tmp.st_mode & 022) == 0) GTEST_SKIP() << "the temporary directory is closed to others";
  fs::create_directory(dir.file("journal"));
  auto refused = open_directory_target(dir.file("journal"), std::nullopt, WayTrust::EveryDirectory);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().joined().starts_with(
      "refusing the way to " + dir.file("journal") + ": the directory " +
      fs::temp_directory_path().string() + " is writable by group or others"))
      << refused.error().joined();
  EXPECT_TRUE(open_directory_target(dir.file("journal")));
  EXPECT_TRUE(open_directory_target("/usr/lib", std::nullopt, WayTrust::EveryDirectory));
}

// Only a regular file is replaced: the walk refuses what else is at its end, naming it.
TEST(WriteTargetTest, WhatIsNotARegularFileIsNoTarget) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  fs::create_directory(dir.file("sub"));
  struct Row {
    std::string path;
    std::string failure;
  };
  const Row rows[] = {
      {dir.file("fifo"),
       "refusing to replace " + dir.file("fifo") + ": it is a FIFO, not a regular file"},
      {dir.file("./sub"),
       "refusing to replace " + dir.file("sub") + ": it is a directory, not a regular file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    auto target = resolve_write_target(row.path);
    ASSERT_FALSE(target);
    EXPECT_EQ(target.error().joined(), row.failure);
  }
}

TEST(WriteTargetTest, AMissingDirectoryOnTheWayNamesItsPath) {
  TempDir dir;
  auto target = resolve_write_target(dir.file("missing/file"));
  ASSERT_FALSE(target);
  EXPECT_EQ(target.error().joined(), "No such file or directory (os error 2)");
  EXPECT_EQ(target.error().root().call, "fstatat");
  EXPECT_EQ(target.error().root().path, dir.file("missing"));
}

// A directory of files of its own: reached like a write target, its last directory made with
// exactly the mode asked when missing (the file-creation mask notwithstanding), nothing else made.
TEST(WriteTargetTest, ADirectoryTargetIsReachedAndItsLastDirectoryMade) {
  TempDir dir;
  const mode_t old = ::umask(077);
  auto made = open_directory_target(dir.file("lib/made"), 0755);
  auto missing = open_directory_target(dir.file("lib/made"));
  ::umask(old);
  // Nothing on the way is made.
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().root().call, "fstatat");
  EXPECT_EQ(made.error().root().path, dir.file("lib"));
  ASSERT_FALSE(missing);

  fs::create_directory(dir.file("lib"));
  ::umask(077);
  made = open_directory_target(dir.file("lib/made"), 0755);
  ::umask(old);
  ASSERT_TRUE(made) << made.error().joined();
  struct stat opened {
  }, named{};
  ASSERT_EQ(::fstat(made->get(), &opened), 0);
  ASSERT_EQ(::stat(dir.file("lib/made").c_str(), &named), 0);
  EXPECT_EQ(opened.st_ino, named.st_ino);
  EXPECT_EQ(named.st_mode & 07777, 0755u);

  ::chmod(dir.file("lib/made").c_str(), 0700);
  auto existing = open_directory_target(dir.file("lib/./made/"), 0755);
  ASSERT_TRUE(existing) << existing.error().joined();
  ASSERT_EQ(::stat(dir.file("lib/made").c_str(), &named), 0);
  EXPECT_EQ(named.st_mode & 07777, 0700u);  // an existing directory keeps its mode

  dir.write("lib/file", "x");
  auto file = open_directory_target(dir.file("lib/file"), 0755);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().joined(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace trelis
