// Whole-file reading and durable, atomic whole-file replacement.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace trelis {

// Reads the whole file. On error, returns the I/O error of the failing system call.
Result<std::string> read_file(const std::string& path);

// Replaces the file at `path` with `bytes`: writes a temporary file in the same directory,
// flushes it to disk, gives it the permission bits of the file it replaces (0666 less the umask
// for a new file), renames it over `path` and flushes the directory. On error the old file is
// left whole, the temporary file is removed, and the I/O error is returned.
Status write_file_atomic(const std::string& path, std::string_view bytes);

// A replacement of the file at `path` written piece by piece, with the guarantees of
// write_file_atomic; the bytes go out through a fixed buffer, so no caller needs the whole content
// in memory at once. The temporary file is removed unless commit() succeeds.
class AtomicFileWriter {
 public:
  // Creates the temporary file beside `path`. On error, returns the I/O error.
  static Result<AtomicFileWriter> open(const std::string& path);
  AtomicFileWriter(AtomicFileWriter&&) noexcept;
  AtomicFileWriter& operator=(AtomicFileWriter&&) noexcept;
  ~AtomicFileWriter();

  // Appends bytes; a write error is kept and returned by commit().
  void append(std::string_view bytes);
  // Writes what is buffered, flushes to disk, renames over the path and flushes the directory.
  // On error the old file is left whole and the I/O error is returned.
  [[nodiscard]] Status commit();

 private:
  struct State;
  explicit AtomicFileWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Whether a status query of `path` (following symbolic links) succeeds.
bool path_exists(const std::string& path);

}  // namespace trelis
