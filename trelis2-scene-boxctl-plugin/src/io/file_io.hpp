// Whole-file reading and durable, atomic whole-file replacement.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "io/output_buffer.hpp"

namespace trelis {

// Reads the whole file, followed by `padding` NUL bytes (counted in the size) for readers that
// look past the end. On error, returns the I/O error of the failing system call.
[[nodiscard]] Result<std::string> read_file(const std::string& path, std::size_t padding = 0);

// The target of the symbolic link at `path`. On error, returns the I/O error of readlink(2).
[[nodiscard]] Result<std::string> read_link(const std::string& path);

// New content for the file at `path`, written and flushed to a temporary file
// ".<name>.tmpXXXXXXXXXXXX" in the same directory but not yet in place. The temporary file is
// created 0600, so no other user can ever open it, and takes the identity of the file it replaces
// (owner, group, mode, extended attributes; see copy_identity) before it is put in place. When
// `path` is a symbolic link, the file the link ends at is replaced and the link stays. Staging
// every file of a change before replacing any of them means that a full disk or a read-only file
// system, which fail while staging, change none of them. A staged file that is dropped without
// being put in place is removed. A writer that is killed leaves its temporary file behind: see
// remove_stale_temporaries.
class StagedFile {
 public:
  // Writes `bytes` to a new temporary file beside `path` (see StagedFileWriter). On error nothing
  // is left behind and the I/O error is returned.
  [[nodiscard]] static Result<StagedFile> stage(const std::string& path, std::string_view bytes);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  ~StagedFile();

  // Renames the temporary file over the target and flushes the directory. On error the old file
  // is left whole, the temporary file is removed, and the I/O error is returned.
  [[nodiscard]] Status put_in_place();

 private:
  friend class StagedFileWriter;
  StagedFile(std::string target, std::string temporary)
      : target_(std::move(target)), temporary_(std::move(temporary)) {}
  std::string target_;     // the file replaced: the path, or the end of its links
  std::string temporary_;  // empty once put in place or moved from
};

// Stages new content for the file at `path` piece by piece: the bytes go out through a fixed
// buffer (out()), so no caller needs the whole content in memory at once. The temporary file is
// removed unless finish() succeeds.
class StagedFileWriter {
 public:
  // Creates the temporary file (0600, O_EXCL, O_NOFOLLOW) beside the file that `path` names. On
  // error, returns the I/O error.
  [[nodiscard]] static Result<StagedFileWriter> open(const std::string& path);
  StagedFileWriter(StagedFileWriter&&) noexcept;
  StagedFileWriter& operator=(StagedFileWriter&&) noexcept;
  ~StagedFileWriter();

  // Where the content goes; a write error is kept and returned by finish().
  OutputBuffer& out();
  void append(std::string_view bytes) { out().append(bytes); }
  // Writes what is buffered, flushes it to disk and gives the file the identity of the file it
  // will replace (a new file: 0666 less the umask, never group- or other-writable). On error
  // nothing is left behind and the I/O error is returned.
  [[nodiscard]] Result<StagedFile> finish();

 private:
  struct State;
  explicit StagedFileWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Replaces the file at `path` with `bytes`: stages it and puts it in place. On error the old
// file is left whole, no temporary file is left, and the I/O error is returned.
[[nodiscard]] Status write_file_atomic(const std::string& path, std::string_view bytes);

// Removes the temporary files ".<name>.tmp*" that writers of `path` killed before they finished
// left beside it (beside the file its links end at). Only a caller that holds the lock serialising
// every writer of `path` may call it (the scene lock, for the scene document and the policy text):
// a live writer's temporary file would be removed too. Failures are ignored: the next writer tries
// again.
void remove_stale_temporaries(const std::string& path);

// The directory part of `path`: "." for a bare name, "/" for a file in the root.
std::string directory_of(const std::string& path);

// The part of `path` after its last "/".
std::string base_name_of(const std::string& path);

// Whether a status query of `path` (following symbolic links) succeeds.
bool path_exists(const std::string& path);

// Whether a status query of `path` fails because it does not exist (a missing file or directory
// on the way); false when it exists or when it cannot be queried for another reason, such as a
// directory this process may not search.
bool path_absent(const std::string& path);

}  // namespace trelis
