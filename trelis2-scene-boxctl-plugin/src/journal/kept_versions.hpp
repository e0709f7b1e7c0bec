// The versions of the scene document that the journal keeps: each once, named by its SHA-256
// ("versions/<64 hexadecimal digits>" in the journal's directory). A version is not flushed to
// disk by the publication that keeps it (the kernel writes it back within half a minute): one
// that a crash cut short is reported when it is read, and the version of the scene document in
// place is kept again by the next publication (JournalWriter::hash_scene). A version never shares
// an inode with a live file: it is a reflink (FICLONE) where the file system offers one, else a
// copy, so that nothing written into the scene document in place (`cat x > file`, an editor
// that does not replace files) can change what was kept. A version's bytes are checked against
// its name whenever it is read, and whenever it is to be kept again: an altered one is reported
// and never returned, and replaced by the next publication of those bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "io/fd.hpp"
#include "io/writer_lock.hpp"
#include "journal/sha256.hpp"

namespace trelis {

inline constexpr const char* kVersionsDirectory = "versions";

struct KeptVersion {
  Sha256Digest digest;
  std::uint64_t size = 0;
};

// The versions directory, held open: every step goes through it. Only the holder of the
// journal's lock (`held`) may change it.
class KeptVersions {
 public:
  KeptVersions(Fd directory, std::string path)
      : directory_(std::move(directory)), path_(std::move(path)) {}

  // Keeps the content of the open file `fd` (read from its start; `shown_path` for messages),
  // whose bytes have the SHA-256 `digest` and that no other process writes (a publication's
  // temporary file), as that version. A version of that name already kept is checked against
  // those bytes, and left as it is when it has them; else a reflink, or a copy, is made in a
  // private temporary file, flushed and put in place unless the name exists, or over the
  // existing version when its bytes changed. Fails with the I/O error.
  [[nodiscard]] Status keep_copy_of(const WriterLock& held, const Sha256Digest& digest, int fd,
                                    const std::string& shown_path);

  // The same for `bytes`, whose SHA-256 is `digest` (a file read and hashed).
  [[nodiscard]] Status keep_bytes(const WriterLock& held, const Sha256Digest& digest,
                                  std::string_view bytes);

  // The content of the version `digest`, checked against it. Fails when it is not kept (never,
  // or dropped), when it is not a regular file, and when its bytes no longer have that SHA-256
  // (changed on disk): such a version is reported and never returned.
  [[nodiscard]] Result<std::string> read(const Sha256Digest& digest) const;

  // Whether the version `digest` is there, a regular file of `size` bytes.
  bool holds(const Sha256Digest& digest, std::uint64_t size) const;

  // Every version kept, with its size. Fails with the I/O error.
  [[nodiscard]] Result<std::vector<KeptVersion>> list() const;

  // Drops the version `digest`; best effort.
  void drop(const WriterLock& held, const Sha256Digest& digest) const;

  // Removes the temporary files that killed writers left.
  void remove_stale_temporaries(const WriterLock& held) const;

 private:
  template <class Same, class Fill>
  [[nodiscard]] Status keep(const WriterLock& held, const Sha256Digest& digest, Same same,
                            Fill fill);

  Fd directory_;
  std::string path_;
};

}  // namespace trelis
