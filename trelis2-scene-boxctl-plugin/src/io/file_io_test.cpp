#include "io/file_io.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trelis {
namespace {

namespace fs = std::filesystem;

class FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/trelis-io-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }
  fs::path dir_;
};

TEST_F(FileIoTest, ReadingAMissingFileNamesTheSystemError) {
  auto read = read_file(dir_ / "missing");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().joined(), "No such file or directory (os error 2)");
  EXPECT_FALSE(path_exists(dir_ / "missing"));
}

TEST_F(FileIoTest, AbsentOnlyWhenNothingIsThere) {
  std::ofstream(dir_ / "file") << "x";
  struct Row {
    std::string path;
    bool absent;
  };
  const Row rows[] = {
      {dir_ / "missing", true},
      {dir_ / "missing" / "below", true},
      {dir_ / "file" / "below", true},
      {dir_ / "file", false},
      {dir_, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(path_absent(row.path), row.absent);
  }
}

// Every reader of the scene's files answers at once for what is not a regular file: a FIFO is
// not waited on, a link to /dev/zero not read until memory runs out; a directory fails as a read
// of it does.
TEST_F(FileIoTest, OnlyARegularFileIsRead) {
  std::ofstream(dir_ / "file") << "content";
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir_ / "zero");
  struct Row {
    std::string name;
    std::string read;  // what it reads, or the error's text
  };
  const Row rows[] = {
      {"file", "content"},
      {"fifo",
       "refusing to read " + (dir_ / "fifo").string() + ": it is a FIFO, not a regular file"},
      {"zero", "refusing to read " + (dir_ / "zero").string() +
                   ": it is a character device, not a regular file"},
      {"", "Is a directory (os error 21)"},
      {"missing", "No such file or directory (os error 2)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto read = read_regular_file((dir_ / row.name).string());
    EXPECT_EQ(read ? *read : read.error().joined(), row.read);
  }
  auto padded = read_regular_file((dir_ / "file").string(), 2);
  ASSERT_TRUE(padded);
  EXPECT_EQ(*padded, std::string("content\0\0", 9));
}

// A copy shares nothing with its source: written into in place afterwards, the source leaves
// the copy as it was.
TEST_F(FileIoTest, ACopiedContentIsTheCopysOwn) {
  const std::string from = (dir_ / "from").string(), to = (dir_ / "to").string();
  const std::string content(3 << 20, 'c');
  std::ofstream(from, std::ios::binary) << content;
  Fd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  Fd copy(::open(to.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  ASSERT_TRUE(copy_content(source.get(), from, copy.get(), to));
  std::ofstream(from, std::ios::binary | std::ios::in) << "written in place";
  EXPECT_EQ(read_regular_file(to), content);
  struct stat a {
  }, b{};
  ASSERT_EQ(::stat(from.c_str(), &a), 0);
  ASSERT_EQ(::stat(to.c_str(), &b), 0);
  EXPECT_NE(a.st_ino, b.st_ino);
  auto names = names_in(Fd(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)).get(), "");
  ASSERT_TRUE(names);
  EXPECT_EQ(names->size(), 2u);
}

}  // namespace
}  // namespace trelis
