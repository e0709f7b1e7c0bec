// One file of a publication: its new content compared with the old, and written to a temporary
// file beside it unless it would not change or the publication is a dry run.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "io/output_buffer.hpp"
#include "io/temporary_file.hpp"

namespace trelis {

// How a publication treats its files.
struct PublishMode {
  // A file whose bytes would not change is left untouched (same inode, same modification time).
  bool keep_unchanged = false;
  // Everything up to writing (compilation, comparison, the choice of deployment) and nothing
  // written, merged or deployed.
  bool dry_run = false;
};

// What became, or on a dry run would become, of one file.
struct FileOutcome {
  std::string path;
  bool changed = true;
  bool operator==(const FileOutcome&) const = default;
};

// Writes a file's new content to an output buffer; fails with the writer's error.
using Render = std::function<Status(OutputBuffer&)>;

// The contexts of one file's failures: its content cannot be rendered, or its file cannot be
// written (empty: none).
struct StagingWording {
  std::string_view render;
  std::string_view save;
};

// One file's new content, staged: the temporary file to put in place, when there is one.
struct StagedFile {
  FileOutcome outcome;
  std::optional<TemporaryFile> file;
};

// Resolves `path` (resolve_write_target: only a regular file is replaced) and, but on a dry run,
// removes the stale temporary files of the file (held: the lock of every writer of the file).
// Then, when `mode` compares (keep_unchanged or dry run), reads the old file there
// (read_old_file) and renders the new content against it; on a dry run, or when unchanged with
// keep_unchanged, stops there with the outcome. Otherwise renders the content into a new finished
// temporary file beside it. Fails with the rendering's error under `wording.render`, or the
// refusal or the I/O error under `wording.save`; nothing is left behind.
[[nodiscard]] Result<StagedFile> stage_file(const WriterLock& held, const std::string& path,
                                            const Render& render, const PublishMode& mode,
                                            const StagingWording& wording);

}  // namespace trelis
