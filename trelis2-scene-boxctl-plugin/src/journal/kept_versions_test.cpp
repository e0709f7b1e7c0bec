#include "journal/kept_versions.hpp"

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/file_io.hpp"
#include "support/temp_dir.hpp"

namespace trelis {
namespace {

using testing::TempDir;

// A file of another file system than the temporary directory cannot be linked, and is copied:
// /proc/version, a regular file whose bytes do not change. The copy is checked as it is made: a
// file whose bytes are not the version asked for is refused, and nothing is left behind.
TEST(KeptVersionsTest, AFileOfAnotherFileSystemIsCopiedAndChecked) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("versions").c_str(), 0700), 0);
  KeptVersions versions(Fd(::open(dir.file("versions").c_str(), O_RDONLY | O_DIRECTORY)),
                        dir.file("versions"));
  Fd proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  auto content = read_file("/proc/version");
  ASSERT_TRUE(content) << content.error().joined();
  const Sha256Digest digest = *sha256_of(*content);

  auto wrong = versions.keep(*sha256_of("something else"), proc.get(), "version", "/proc/version");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().joined(), "refusing to keep /proc/version as the version " +
                                        sha256_of("something else")->hex() +
                                        ": its bytes no longer have that SHA-256");
  EXPECT_EQ(dir.entries(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("versions")));

  auto kept = versions.keep(digest, proc.get(), "version", "/proc/version");
  ASSERT_TRUE(kept) << kept.error().joined();
  EXPECT_EQ(*kept, VersionKept::Copied);
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("versions/" + digest.hex()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(versions.read(digest), *content);
  EXPECT_EQ(versions.keep(digest, proc.get(), "version", "/proc/version"),
            VersionKept::AlreadyKept);
}

}  // namespace
}  // namespace trelis
