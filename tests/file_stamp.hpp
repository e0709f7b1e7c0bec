// The identity of a file that a replacement would change, for the sandbox tests that check a
// command left a file alone.
#pragma once

#include <ctime>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace trelis::testing {

// A file's inode and modification time: a replacement changes the one, a rewrite the other.
struct Stamp {
  ino_t inode = 0;
  timespec modified{};
  bool operator==(const Stamp& other) const {
    return inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

inline Stamp stamp_of(const char* path) {
  struct stat st {};
  EXPECT_EQ(::stat(path, &st), 0) << path;
  return {st.st_ino, st.st_mtim};
}

}  // namespace trelis::testing
