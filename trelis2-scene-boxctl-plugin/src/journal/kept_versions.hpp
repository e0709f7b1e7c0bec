// The versions of the scene document that the journal keeps: each once, named by its SHA-256
// ("versions/<64 hexadecimal digits>" in the journal's directory).
//
// A version is kept as a hard link of the published file when the journal is on the same file
// system, else as a copy. A large scene (100,000 users) is a document of about 16 MB (its policy
// text, about 200 MB, is never kept: it is compiled again from the document). A link costs no
// byte and no write: the publication has just written and flushed the file, and every later
// publication replaces the file with a new one (a new inode) rather than writing into it, so the
// link keeps the old content whole. A copy would write the 16 MB again and flush them, a cost
// of the order of the edit itself. What a link shares with the live file is the inode: its owner,
// mode and attributes (only reachable through the journal's directory, which only root may
// enter), and its bytes, which change with it if someone writes into the live file in place
// (`cat x > file`, an editor that does not replace files). That is why a version is checked
// against its hash whenever it is read: a version whose bytes changed is reported and never
// returned, so at worst a version is lost, never a wrong one restored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "error/error.hpp"
#include "io/fd.hpp"
#include "journal/sha256.hpp"

namespace trelis {

inline constexpr const char* kVersionsDirectory = "versions";

// How a version came to be kept.
enum class VersionKept { AlreadyKept, Linked, Copied };

struct KeptVersion {
  Sha256Digest digest;
  std::uint64_t size = 0;
};

// The versions directory, held open: every step goes through it.
class KeptVersions {
 public:
  KeptVersions(Fd directory, std::string path)
      : directory_(std::move(directory)), path_(std::move(path)) {}

  // Keeps the file `name` of the directory `directory` (`shown_path` for messages), a regular
  // file whose content has the SHA-256 `digest`, as that version: nothing when it is already
  // kept; else a hard link (linkat through the two directories' descriptors, nothing looked up
  // twice); when the two are on different file systems (or the file system has no hard links),
  // a copy hashed as it is made, written to a temporary file ".tmp..." (0600), flushed and renamed
  // into place, and refused when its bytes do not have that SHA-256. Only the holder of the
  // journal's lock may. Fails with the I/O error, or the refusal.
  [[nodiscard]] Result<VersionKept> keep(const Sha256Digest& digest, int directory,
                                         const std::string& name, const std::string& shown_path);

  // The content of the version `digest`, checked against it. Fails when it is not kept (never,
  // or dropped), when it is not a regular file, and when its bytes no longer have that SHA-256
  // (changed on disk): such a version is reported and never returned.
  [[nodiscard]] Result<std::string> read(const Sha256Digest& digest) const;

  // Every version kept, with its size. Fails with the I/O error.
  [[nodiscard]] Result<std::vector<KeptVersion>> list() const;

  // Drops the version `digest`; best effort.
  void drop(const Sha256Digest& digest) const;

  // Removes the temporary files that killed writers left; the holder of the journal's lock only.
  void remove_stale_temporaries() const;

 private:
  std::string path_of(const std::string& name) const { return path_ + "/" + name; }
  [[nodiscard]] Result<VersionKept> copy(const Sha256Digest& digest, int directory,
                                         const std::string& name, const std::string& shown_path);

  Fd directory_;
  std::string path_;
};

}  // namespace trelis
