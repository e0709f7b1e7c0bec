// The scene transaction: an exclusive lock on the scene document's directory, held by an editor
// from loading the document to the end of its commit.
#pragma once

#include <chrono>
#include <string>

#include "error/error.hpp"

namespace trelis {

class SceneLock {
 public:
  SceneLock(SceneLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  SceneLock& operator=(SceneLock&&) = delete;
  SceneLock(const SceneLock&) = delete;
  ~SceneLock();

  // Locks the directory holding `document_path` (flock, exclusive). When another editor holds
  // it, logs once that it waits and keeps trying for up to `patience`; then fails with a plain
  // error naming the directory. A directory that does not exist gives an unlocked transaction:
  // the editor's load then reports the missing document.
  [[nodiscard]] static Result<SceneLock> acquire(
      const std::string& document_path,
      std::chrono::milliseconds patience = std::chrono::seconds(60));

 private:
  explicit SceneLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace trelis
