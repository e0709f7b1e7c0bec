#include "io/file_io.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
}  // namespace trelis
