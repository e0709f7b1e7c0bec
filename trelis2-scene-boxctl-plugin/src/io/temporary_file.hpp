// Durable, atomic whole-file replacement: the new content is written to a temporary file beside
// the file and renamed over it whole.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "io/output_buffer.hpp"
#include "io/write_target.hpp"
#include "io/writer_lock.hpp"

namespace trelis {

// How a temporary file lands.
enum class TemporaryKind {
  // It replaces a file of the system and takes that file's identity (owner, group, extended
  // attributes, mode; see copy_identity) before it is put in place.
  Replacement,
  // A file of the writer's own (the journal's log): it stays 0600, whatever the file-creation
  // mask, so that no other user ever opens it.
  Private,
  // A private file that need not be on the disk before the call returns (a kept version, which
  // is checked whenever it is read): neither it nor its directory is flushed; the kernel writes
  // it back within its usual half a minute.
  PrivateWrittenBack,
};

// A new version of a file, waiting in ".<name>.tmpXXXXXXXXXXXX" beside it. Every step goes
// through the descriptor of the directory that resolve_write_target reached (or that its owner
// holds), so that no name is looked up twice. The temporary file is created 0600, so no other
// user can ever open it. Preparing every file of a change before putting any
// in place means that a full disk or a read-only file system, which fail while preparing, change
// none of them. A temporary file dropped before it is put in place is removed; a writer that is
// killed leaves it behind (see remove_stale_temporaries).
class TemporaryFile {
 public:
  // Creates the temporary file (0600, O_EXCL, O_NOFOLLOW, open for reading and writing) in
  // `target`'s directory. On error, returns the I/O error.
  [[nodiscard]] static Result<TemporaryFile> create(
      WriteTarget target, TemporaryKind kind = TemporaryKind::Replacement);

  TemporaryFile(TemporaryFile&&) noexcept;
  TemporaryFile& operator=(TemporaryFile&&) noexcept;
  ~TemporaryFile();

  // Where the content goes, through a buffer of fixed size, so that no writer needs the whole
  // content in memory; a write error is kept and returned by finish().
  OutputBuffer& out();
  void append(std::string_view bytes) { out().append(bytes); }

  // Writes out what is buffered, gives a replacement the identity of the file it will replace (a
  // new file: new_file_mode) and flushes content and identity to disk (not for
  // PrivateWrittenBack). On error, returns the I/O error; the temporary file is removed when this
  // object goes.
  [[nodiscard]] Status finish();

  // The temporary file's descriptor, open for reading and writing until it is put in place.
  int fd() const;

  // Where the file lands: its directory, held open, and its name there.
  const WriteTarget& target() const;

  // Renames the finished temporary file over the file it replaces and flushes the directory (not
  // for PrivateWrittenBack). On error the old file is left whole, the temporary file is removed,
  // and the I/O error is returned.
  [[nodiscard]] Status put_in_place();

  // Puts the finished temporary file in place only where no file has the name yet (renameat2
  // with RENAME_NOREPLACE, or where the file system lacks it link(2) and unlink, as a store of
  // objects named by their content lands them): true once it is there, false when the name
  // exists, the temporary file staying as it is (put_in_place may still replace the file). Fails
  // with the I/O error.
  [[nodiscard]] Result<bool> put_in_place_unless_exists();

 private:
  struct State;
  explicit TemporaryFile(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Removes the temporary files ".<name>.tmp*" that writers killed before they finished left in
// `target`'s directory. Only the holder of the lock serialising every writer of the file (`held`;
// the scene lock, for the scene document and the policy text) may: a live writer's temporary
// file would be removed too. Failures are ignored: the next writer tries again.
void remove_stale_temporaries(const WriterLock& held, const WriteTarget& target);

// Removes every temporary file ".<name>.tmpXXXXXXXXXXXX" of the directory `directory`, which
// holds only files of the writers of `held` (the journal's).
void remove_stale_temporaries(const WriterLock& held, int directory);

}  // namespace trelis
