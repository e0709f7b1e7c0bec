#include "io/replaced_file.hpp"
#include "io/file_io.hpp"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.hpp"

namespace trelis {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The old file is read only when it is a regular file, and, when it is not, refused at once: a
// FIFO put in its place after its way was walked is neither waited on nor read.
TEST(ReplacedFileTest, OnlyARegularOldFileIsRead) {
  struct Row {
    const char* name;
    void (*make)(const std::string& path);  // nothing: no old file
    std::string failure;                    // empty: read
  };
  const Row rows[] = {
      {"a regular file", [](const std::string& path) { std::ofstream(path) << "old"; }, ""},
      {"no file", nullptr, ""},
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       ": it is a FIFO, not a regular file"},
      {"a directory", [](const std::string& path) { fs::create_directory(path); },
       ": it is a directory, not a regular file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const std::string path = dir.file("old");
    auto target = resolve_write_target(path);
    ASSERT_TRUE(target) << target.error().joined();
    if (row.make) row.make(path);
    auto old = read_old_file(*target);
    if (!row.failure.empty()) {
      ASSERT_FALSE(old);
      EXPECT_EQ(old.error().joined(), "refusing to replace " + path + row.failure);
    } else {
      ASSERT_TRUE(old) << old.error().joined();
      EXPECT_EQ(*old, row.make ? std::optional<std::string>("old") : std::nullopt);
    }
  }
}

TEST(ReplacedFileTest, TheRefusalNamesWhatTheFileIs) {
  EXPECT_EQ(file_kind(S_IFCHR | 0666), "a character device");
  EXPECT_EQ(file_kind(S_IFBLK | 0660), "a block device");
  EXPECT_EQ(file_kind(S_IFSOCK | 0755), "a socket");
  EXPECT_TRUE(require_regular_file(S_IFREG | 0644, "/x"));
  auto refused = require_regular_file(S_IFCHR | 0666, "/etc/x", "/dev/null");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().joined(),
            "refusing to replace /etc/x: its target /dev/null is a character device, not a "
            "regular file");
}

}  // namespace
}  // namespace trelis
