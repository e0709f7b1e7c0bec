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
#include "io/write_target.hpp"
#include "journal/journal.hpp"

namespace trelis {

// How a publication treats its files.
struct PublishMode {
  // A file whose bytes would not change is left untouched (same inode, same modification time).
  bool keep_unchanged = false;
  // Everything up to writing (compilation, comparison, the choice of deployment) and nothing
  // written, merged or deployed.
  bool dry_run = false;
};

// What a dry run compared for a file that would change: the bytes there now (empty when there is
// no file) and the bytes the publication would write, so that the change can be shown without
// reading or rendering anything again.
struct ComparedBytes {
  std::string before;
  std::string after;
  bool operator==(const ComparedBytes&) const = default;
};

// What became, or on a dry run would become, of one file.
struct FileOutcome {
  std::string path;
  bool changed = true;
  // On a dry run that would change the file: what was compared.
  std::optional<ComparedBytes> compared = std::nullopt;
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
  // Journalled (the scene document, not on a dry run): its SHA-256 before and after, as far as
  // known, and where the file stays when it is left untouched.
  std::optional<Sha256Digest> before;
  std::optional<Sha256Digest> after;
  std::optional<WriteTarget> untouched;
};

// Where the staged file is (or, once put in place, stays), for the journal; none when it is not
// journalled or was not written.
std::optional<PlacedFile> placed_file(const StagedFile& staged);

// The file at `target` as the journal reaches it.
PlacedFile placed_file(const WriteTarget& target);

// Resolves `path` (resolve_write_target: only a regular file is replaced) and, but on a dry run,
// removes the stale temporary files of the file (held: the lock of every writer of the file).
// Then, when `mode` compares (keep_unchanged or dry run), reads the old file there
// (read_old_file) and renders the new content against it; on a dry run, or when unchanged with
// keep_unchanged, stops there with the outcome. Otherwise renders the content into a new finished
// temporary file beside it. With `journal` (the scene document; not on a dry run), the hash of the
// old file is taken (hash_scene), the new content hashed as it is written and kept as a version
// before it is put in place (keep_version); the journal's failures are logged and leave a hash
// unknown or a version not kept. Fails with the rendering's error under `wording.render`, or the
// refusal or the I/O error under `wording.save`; nothing is left behind. A dry run renders into
// memory, and an outcome that would change the file hands back both contents
// (FileOutcome::compared).
[[nodiscard]] Result<StagedFile> stage_file(const WriterLock& held, const std::string& path,
                                            const Render& render, const PublishMode& mode,
                                            const StagingWording& wording,
                                            JournalWriter* journal = nullptr);

}  // namespace trelis
