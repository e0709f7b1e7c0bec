// What only the holder of a lock that every writer of a file takes can show. The sweep of the
// temporary files that killed writers left asks for it: swept without the lock, a live writer's
// temporary file would go too.
#pragma once

namespace trelis {

class WriterLock {
 protected:
  WriterLock() = default;
  ~WriterLock() = default;
  WriterLock(const WriterLock&) = default;
  WriterLock& operator=(const WriterLock&) = default;
};

}  // namespace trelis
