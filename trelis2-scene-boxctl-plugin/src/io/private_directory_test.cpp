#include "io/private_directory.hpp"

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.hpp"

namespace trelis {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A missing directory is made 0700 whatever the file-creation mask; one of the user's own,
// closed to others, is opened as it is.
TEST(PrivateDirectoryTest, AMissingDirectoryIsMadeClosedToOthers) {
  TempDir dir;
  Fd parent(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (mode_t mask : {mode_t{0}, mode_t{0277}}) {
    SCOPED_TRACE(mask);
    const std::string name = "made" + std::to_string(mask);
    const mode_t old = ::umask(mask);
    auto made = make_private_directory(parent.get(), name, dir.file(name), "test directory");
    ::umask(old);
    ASSERT_TRUE(made) << made.error().joined();
    EXPECT_EQ(mode_of(dir.file(name)), 0700u);
    auto again = open_private_directory(parent.get(), name, dir.file(name), "test directory");
    ASSERT_TRUE(again) << again.error().joined();
    EXPECT_TRUE(again->has_value());
  }
  auto missing = open_private_directory(parent.get(), "missing", dir.file("missing"), "x");
  ASSERT_TRUE(missing) << missing.error().joined();
  EXPECT_FALSE(missing->has_value());
  EXPECT_FALSE(fs::exists(dir.file("missing")));
}

// What another user could open or replace is refused, and left as it is: a directory open to
// group or others, a link to a private directory, a file.
TEST(PrivateDirectoryTest, WhatOthersCouldOpenIsRefused) {
  TempDir dir;
  Fd parent(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  fs::create_directory(dir.file("open"));
  ::chmod(dir.file("open").c_str(), 0750);
  fs::create_directory(dir.file("private"));
  ::chmod(dir.file("private").c_str(), 0700);
  fs::create_directory_symlink("private", dir.file("link"));
  dir.write("file", "x");
  const std::string user = std::to_string(::geteuid());
  for (const char* name : {"open", "link", "file"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    auto made = make_private_directory(parent.get(), name, path, "test directory");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().joined(),
              "refusing the test directory " + path + ": it must be a directory of user " + user +
                  " closed to group and others; remove it, or make it a directory of user " + user +
                  " with mode 0700");
    EXPECT_FALSE(open_private_directory(parent.get(), name, path, "test directory"));
  }
  EXPECT_EQ(mode_of(dir.file("open")), 0750u);
}

}  // namespace
}  // namespace trelis
