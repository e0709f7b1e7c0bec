#include "io/temporary_file.hpp"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/file_io.hpp"
#include "support/temp_dir.hpp"

namespace trelis {
namespace {

// These tests are the only writers of their files.
struct TestLock : WriterLock {};
const TestLock kLock;

namespace fs = std::filesystem;
using testing::TempDir;

// A temporary file beside the file a write to `path` replaces, as its writers make one.
Result<TemporaryFile> temporary_beside(const std::string& path) {
  auto target = resolve_write_target(path);
  if (!target) return std::unexpected(std::move(target.error()));
  return TemporaryFile::create(std::move(*target));
}

// Replaces the file at `path` with `bytes` as a writer does: a temporary file beside it, written,
// finished and put in place.
Status replace_with(const std::string& path, std::string_view bytes) {
  auto file = temporary_beside(path);
  if (!file) return std::unexpected(std::move(file.error()));
  file->append(bytes);
  if (auto finished = file->finish(); !finished) return finished;
  return file->put_in_place();
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(TemporaryFileTest, ReplacesContentAndKeepsPermissionBits) {
  TempDir dir;
  std::string path = dir.write("scene.json", "old");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(replace_with(path, "new content"));
  EXPECT_EQ(read_file(path).value(), "new content");
  EXPECT_EQ(mode_of(path), 0640u);
  EXPECT_EQ(dir.entries(), 1u) << "no temporary file is left behind";
}

TEST(TemporaryFileTest, NewFileGetsModeLessUmask) {
  TempDir dir;
  mode_t old = ::umask(027);
  auto written = replace_with(dir.file("new.json"), "x");
  ::umask(old);
  ASSERT_TRUE(written);
  EXPECT_EQ(mode_of(dir.file("new.json")), 0640u);
}

TEST(TemporaryFileTest, FailureLeavesTheOldFileWhole) {
  TempDir dir;
  auto written = replace_with(dir.file("nodir/x.json"), "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().joined(), "No such file or directory (os error 2)");
  EXPECT_EQ(written.error().root().call, "fstatat");
  EXPECT_EQ(written.error().root().path, dir.file("nodir"));

  std::string path = dir.write("keep.json", "old");
  ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);  // no new file can be created
  auto refused = replace_with(path, "new");
  ::chmod(dir.path().c_str(), 0700);
  if (::geteuid() != 0) {
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().root().call, "openat");
    EXPECT_TRUE(refused.error().root().path.starts_with(dir.file(".keep.json.tmp")))
        << refused.error().root().path;
    EXPECT_EQ(read_file(path).value(), "old");
  }
  EXPECT_EQ(dir.entries(), 1u);
}

TEST(TemporaryFileTest, ReplacesTheFileOnlyWhenPutInPlace) {
  TempDir dir;
  std::string path = dir.write("policy.txt", "old");
  // Pieces that fill the buffer exactly, overflow it, and exceed it on their own.
  const std::vector<std::string> pieces = {"head\n", std::string((1u << 20) - 5, 'a'), "b",
                                           std::string(3u << 20, 'c'), "tail"};
  std::string expected;
  for (const std::string& piece : pieces) expected += piece;
  {
    auto abandoned = temporary_beside(path);
    ASSERT_TRUE(abandoned);
    for (const std::string& piece : pieces) abandoned->append(piece);
    ASSERT_TRUE(abandoned->finish());
    TemporaryFile moved = std::move(*abandoned);  // the moved-from file removes nothing twice
  }
  EXPECT_EQ(read_file(path).value(), "old");
  EXPECT_EQ(dir.entries(), 1u) << "a dropped temporary file is removed";

  auto file = temporary_beside(path);
  ASSERT_TRUE(file);
  for (const std::string& piece : pieces) file->append(piece);
  ASSERT_TRUE(file->finish());
  EXPECT_EQ(read_file(path).value(), "old");
  EXPECT_EQ(dir.entries(), 2u) << "the new content waits in a temporary file";
  ASSERT_TRUE(file->put_in_place());
  EXPECT_EQ(read_file(path).value(), expected);
  EXPECT_EQ(dir.entries(), 1u);
}

TEST(TemporaryFileTest, StaleTemporariesOfTheTargetAreRemovedAndNothingElse) {
  TempDir dir;
  const char* stale[] = {".scene.json.tmp0123456789ab", ".scene.json.tmp"};
  const char* kept[] = {"scene.json", ".scene.jsonx.tmp1", "scene.json.tmp1", ".other.tmp1"};
  for (const char* name : stale) dir.write(name, "x");
  for (const char* name : kept) dir.write(name, "x");
  auto target = resolve_write_target(dir.file("scene.json"));
  ASSERT_TRUE(target);
  remove_stale_temporaries(kLock, *target);
  for (const char* name : stale) EXPECT_FALSE(fs::exists(dir.file(name))) << name;
  for (const char* name : kept) EXPECT_TRUE(fs::exists(dir.file(name))) << name;
}

// A private temporary file stays 0600 whatever the file-creation mask, takes no identity, and
// lands only where its name is free; where it is not, it waits, and may still replace the file.
TEST(TemporaryFileTest, APrivateFileLandsUnlessItsNameExists) {
  TempDir dir;
  auto target = [&](const char* name) {
    auto resolved = resolve_write_target(dir.file(name));
    EXPECT_TRUE(resolved) << resolved.error().joined();
    return std::move(*resolved);
  };
  const mode_t old_mask = ::umask(0277);
  auto first = TemporaryFile::create(target("version"), TemporaryKind::Private);
  ::umask(old_mask);
  ASSERT_TRUE(first);
  first->append("first");
  ASSERT_TRUE(first->finish());
  EXPECT_EQ(first->put_in_place_unless_exists(), true);
  EXPECT_EQ(mode_of(dir.file("version")), 0600u);

  auto second = TemporaryFile::create(target("version"), TemporaryKind::Private);
  ASSERT_TRUE(second);
  second->append("second");
  ASSERT_TRUE(second->finish());
  EXPECT_EQ(second->put_in_place_unless_exists(), false);
  EXPECT_EQ(read_file(dir.file("version")).value(), "first");
  EXPECT_EQ(dir.entries(), 2u) << "the second waits";
  ASSERT_TRUE(second->put_in_place());
  EXPECT_EQ(read_file(dir.file("version")).value(), "second");
  EXPECT_EQ(dir.entries(), 1u);
}

// The sweep of a directory of one writer's own files takes every file's temporary files, and
// nothing else.
TEST(TemporaryFileTest, StaleTemporariesOfADirectoryAreRemovedAndNothingElse) {
  TempDir dir;
  const char* stale[] = {".entries.tmp0123456789ab", ".0a1b.tmpba9876543210"};
  const char* kept[] = {"entries", ".entries.tmp", ".x.tmp0123456789aG", "x.tmp0123456789ab"};
  for (const char* name : stale) dir.write(name, "x");
  for (const char* name : kept) dir.write(name, "x");
  Fd directory(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  remove_stale_temporaries(kLock, directory.get());
  for (const char* name : stale) EXPECT_FALSE(fs::exists(dir.file(name))) << name;
  for (const char* name : kept) EXPECT_TRUE(fs::exists(dir.file(name))) << name;
}

}  // namespace
}  // namespace trelis
