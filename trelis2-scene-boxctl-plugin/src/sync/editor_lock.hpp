// The locks that editors of the system's files take turns on: lock files in a directory of their
// own under /run, which no other user can open, so no other user can hold or delay them.
#pragma once

#include <chrono>
#include <string>

#include "error/error.hpp"
#include "io/fd.hpp"
#include "io/writer_lock.hpp"

namespace trelis {

// The directory of the lock files: created 0700 by the first editor; refused when it is not a
// directory (nor a link to one) owned by the editor's effective user and closed to group and
// others.
inline constexpr const char* kLockDirectory = "/run/trelis-scene";

// One lock: its directory (kLockDirectory for every lock of the system), its file there and what
// it guards, as messages name it.
struct LockName {
  const char* directory;
  const char* file;
  const char* guards;
};

// Every writer of the scene document and of the policy text holds it from loading the document
// to the end of its commit.
inline constexpr LockName kSceneLock{kLockDirectory, "scene.lock",
                                     "the scene document /etc/trelis-scene/scene/qel_boxctl.json"};
// Every writer of the program's configuration file holds it from loading the file to writing it.
inline constexpr LockName kConfigLock{kLockDirectory, "config.lock",
                                      "the configuration file /etc/trelis-scene/config.json"};

inline constexpr std::chrono::milliseconds kLockPatience = std::chrono::seconds(60);

// Holding it shows that the holder may sweep the temporary files of the files it guards.
class EditorLock : public WriterLock {
 public:
  // Takes the lock `name` (flock, exclusive). When another editor holds it, logs once "waiting
  // for another editor of <guards>" and keeps trying for up to `patience`; then fails with a plain
  // error. Fails, naming the path, when the lock directory or file cannot be made or is not safe.
  [[nodiscard]] static Result<EditorLock> acquire(
      const LockName& name, std::chrono::milliseconds patience = kLockPatience);

  EditorLock(EditorLock&&) noexcept = default;
  EditorLock& operator=(EditorLock&&) = delete;
  // Releases the lock (LOCK_UN) before its descriptor closes: a child that the caller forked
  // meanwhile shares the lock's open file description, and closing only this descriptor would
  // leave the lock held for as long as the child lives.
  ~EditorLock();

 private:
  explicit EditorLock(Fd fd) : fd_(std::move(fd)) {}
  Fd fd_;
};

}  // namespace trelis
