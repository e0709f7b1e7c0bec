// The locks that editors of the system's files take turns on: lock files in a directory of their
// own under /run, which no other user can open, so no other user can hold or delay them.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "error/error.hpp"
#include "io/fd.hpp"
#include "io/patient_lock.hpp"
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

// Who holds a lock, as the holder wrote it into the lock file when it took it (its pid and
// executable, one line each). The file is the holder's to write: its texts are untrusted.
struct LockHolder {
  std::string pid;         // empty when the file names none
  std::string executable;  // empty when the file names none

  // For messages: `process 1234 ("/usr/bin/tansel")`, each text quoted and cut as messages
  // quote untrusted text (shown_text); "an editor that did not name itself" when the file names
  // nothing.
  [[nodiscard]] std::string shown() const;
};

// How an editor waits for a lock that another holds. The library waits kLockPatience and tells
// nobody (it prints nothing); the program tells its user through the two calls.
struct LockWait {
  std::chrono::milliseconds patience = kLockPatience;
  // Called once, with the holder, when the lock is still held `notice_after` into the wait.
  std::function<void(const LockName&, const LockHolder&)> waiting;
  std::chrono::milliseconds notice_after = std::chrono::seconds(1);
  // Called with the holder when the patience has run out, just before acquire fails.
  std::function<void(const LockName&, const LockHolder&)> gave_up;
};

// Holding it shows that the holder may sweep the temporary files of the files it guards.
class EditorLock : public WriterLock {
 public:
  // Takes the lock `name` (flock, exclusive) and writes the holder's pid and executable into the
  // lock file (best effort, through the open descriptor). When another editor holds it, logs once
  // "waiting for another editor of <guards>" and keeps trying for up to the wait's patience
  // (calling its `waiting` and `gave_up`); then fails with a plain error. Fails, naming the path,
  // when the lock directory or file cannot be made or is not safe.
  [[nodiscard]] static Result<EditorLock> acquire(const LockName& name, const LockWait& wait);
  [[nodiscard]] static Result<EditorLock> acquire(
      const LockName& name, std::chrono::milliseconds patience = kLockPatience);

  EditorLock(EditorLock&&) noexcept = default;
  EditorLock& operator=(EditorLock&&) = delete;
  // Empties the lock file (no holder is named once it goes), then releases the lock (HeldLock).
  ~EditorLock();

 private:
  explicit EditorLock(HeldLock held) : held_(std::move(held)) {}
  HeldLock held_;
};

}  // namespace trelis
