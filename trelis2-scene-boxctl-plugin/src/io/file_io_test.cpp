#include "io/file_io.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "io/utf8.hpp"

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

TEST_F(FileIoTest, ReplacesContentAndKeepsPermissionBits) {
  std::string path = dir_ / "scene.json";
  ASSERT_TRUE(write_file_atomic(path, "old"));
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(write_file_atomic(path, "new content"));
  EXPECT_EQ(read_file(path).value(), "new content");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(), 1u) << "no temporary file is left behind";
}

TEST_F(FileIoTest, NewFileGetsModeLessUmask) {
  mode_t old = ::umask(027);
  std::string path = dir_ / "new.json";
  auto written = write_file_atomic(path, "x");
  ::umask(old);
  ASSERT_TRUE(written);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(FileIoTest, FailureLeavesTheOldFileWhole) {
  std::string missing = dir_ / "nodir" / "x.json";
  auto written = write_file_atomic(missing, "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().joined(), "No such file or directory (os error 2)");

  std::string path = dir_ / "keep.json";
  ASSERT_TRUE(write_file_atomic(path, "old"));
  ASSERT_EQ(::chmod(dir_.c_str(), 0500), 0);  // no new file can be created
  auto refused = write_file_atomic(path, "new");
  ::chmod(dir_.c_str(), 0700);
  if (::geteuid() != 0) {
    EXPECT_FALSE(refused);
    EXPECT_EQ(read_file(path).value(), "old");
  }
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FileIoTest, WriterStagesItsPiecesAndReplacesTheFileOnlyWhenPutInPlace) {
  std::string path = dir_ / "policy.txt";
  ASSERT_TRUE(write_file_atomic(path, "old"));
  // Pieces that fill the writer's buffer exactly, overflow it, and exceed it on their own.
  const std::vector<std::string> pieces = {"head\n", std::string((1u << 20) - 5, 'a'), "b",
                                           std::string(3u << 20, 'c'), "tail"};
  std::string expected;
  for (const std::string& piece : pieces) expected += piece;
  {
    auto abandoned = StagedFileWriter::open(path);
    ASSERT_TRUE(abandoned);
    for (const std::string& piece : pieces) abandoned->append(piece);
  }
  EXPECT_EQ(read_file(path).value(), "old");
  EXPECT_EQ(entries(), 1u) << "an abandoned writer removes its temporary file";

  auto writer = StagedFileWriter::open(path);
  ASSERT_TRUE(writer);
  for (const std::string& piece : pieces) writer->append(piece);
  auto staged = writer->finish();
  ASSERT_TRUE(staged);
  EXPECT_EQ(read_file(path).value(), "old");
  ASSERT_TRUE(staged->put_in_place());
  EXPECT_EQ(read_file(path).value(), expected);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FileIoTest, StagedFileReplacesTheTargetOnlyWhenPutInPlace) {
  std::string path = dir_ / "scene.json";
  ASSERT_TRUE(write_file_atomic(path, "old"));
  auto staged = StagedFile::stage(path, "new");
  ASSERT_TRUE(staged);
  EXPECT_EQ(read_file(path).value(), "old");
  EXPECT_EQ(entries(), 2u) << "the staged content waits in a temporary file";
  ASSERT_TRUE(staged->put_in_place());
  EXPECT_EQ(read_file(path).value(), "new");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FileIoTest, DroppedStagedFileLeavesNothingBehind) {
  std::string path = dir_ / "scene.json";
  ASSERT_TRUE(write_file_atomic(path, "old"));
  {
    auto staged = StagedFile::stage(path, "new");
    ASSERT_TRUE(staged);
    StagedFile moved = std::move(*staged);  // the moved-from file removes nothing twice
  }
  EXPECT_EQ(read_file(path).value(), "old");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FileIoTest, StaleTemporariesOfTheTargetAreRemovedAndNothingElse) {
  std::string path = dir_ / "scene.json";
  const char* stale[] = {".scene.json.tmp0123456789ab", ".scene.json.tmp"};
  const char* kept[] = {"scene.json", ".scene.jsonx.tmp1", "scene.json.tmp1", ".other.tmp1"};
  for (const char* name : stale) ASSERT_TRUE(write_file_atomic(dir_ / name, "x"));
  for (const char* name : kept) ASSERT_TRUE(write_file_atomic(dir_ / name, "x"));
  remove_stale_temporaries(path);
  for (const char* name : stale) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
  for (const char* name : kept) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
  remove_stale_temporaries((dir_ / "missing" / "x").string());  // no directory: nothing to do
}

TEST_F(FileIoTest, ReadingAMissingFileNamesTheSystemError) {
  auto read = read_file(dir_ / "missing");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().joined(), "No such file or directory (os error 2)");
  EXPECT_FALSE(path_exists(dir_ / "missing"));
}

TEST_F(FileIoTest, AbsentOnlyWhenNothingIsThere) {
  ASSERT_TRUE(write_file_atomic(dir_ / "file", "x"));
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

TEST(Utf8Test, FindsTheFirstInvalidSequence) {
  EXPECT_FALSE(utf8_error("plain ascii and Zoë"));
  EXPECT_EQ(utf8_error("ab\xff").value(), "invalid utf-8 sequence of 1 bytes from index 2");
  EXPECT_EQ(utf8_error("\xe2\x82").value(), "invalid utf-8 sequence of 2 bytes from index 0");
  EXPECT_TRUE(utf8_error("\xed\xa0\x80"));  // a surrogate
  EXPECT_EQ(utf8_lossy("a\xff"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
}  // namespace trelis
