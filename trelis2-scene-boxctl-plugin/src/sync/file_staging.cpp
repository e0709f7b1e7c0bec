/*
 * Stages one file of a publication: it resolves the target, sweeps stale temporaries under the
 * writer lock, and then either compares the new rendering with the old bytes or renders into a
 * finished temporary file. The two helpers differ in what they keep: renders_as only learns
 * whether the bytes match, while compared_with keeps both contents for a dry run to show. When a
 * journal takes part, the file is hashed before staging, and the new content is hashed as it is
 * written and kept as a version.
 */
#include "sync/file_staging.hpp"

#include "io/comparing_output.hpp"
#include "io/replaced_file.hpp"
#include "log/syslog_writer.hpp"
#include "text/quoting.hpp"

namespace trelis {
namespace {

// Whether `render` gives exactly `old` (nothing: there is no old file).
[[nodiscard]] Result<bool> renders_as(const Render& render, const std::optional<std::string>& old) {
  // An absent old file never counts as rendering the same, even when the render would produce
  // nothing.
  if (!old) return false;
  // The render writes straight into a comparison against the old bytes, so the new content is
  // never gathered into a string here.
  ComparingOutput comparison(*old);
  if (auto rendered = render(comparison); !rendered)
    return std::unexpected(std::move(rendered.error()));
  return comparison.equal();
}

// What `render` gives against `old`: nothing when it gives exactly `old`, else both contents.
[[nodiscard]] Result<std::optional<ComparedBytes>> compared_with(const Render& render,
                                                                 std::optional<std::string> old) {
  StringOutput rendered;
  if (auto written = render(rendered); !written) return std::unexpected(std::move(written.error()));
  // A match gives nothing. For example, old "a\n" rendered again as "a\n" gives nullopt, so the
  // outcome is unchanged.
  if (old && *old == rendered.text()) return std::nullopt;
  // With no old file, before is empty. An empty rendering of an absent file therefore still gives
  // {"", ""} and counts as a change.
  return ComparedBytes{std::move(old).value_or(std::string()), std::move(rendered.text())};
}

// Logs a failure of the journal's with a file; it changes nothing of the publication.
void log_journal_failure(const std::string& what, const std::string& path, const Error& error) {
  log_message(LogLevel::Info, "journal: could not " + what + " " + escape_line_characters(path) +
                                  ": " + escape_line_characters(error.joined()));
}

}  // namespace

std::optional<PlacedFile> placed_file(const StagedFile& staged) {
  // The temporary file's target wins, and an untouched target is the fallback. The untouched
  // target is set only when journalled, so a file that is neither written nor journalled has no
  // place.
  const WriteTarget* target = staged.file        ? &staged.file->target()
                              : staged.untouched ? &*staged.untouched
                                                 : nullptr;
  if (target == nullptr) return std::nullopt;
  return placed_file(*target);
}

PlacedFile placed_file(const WriteTarget& target) {
  return {target.directory.get(), target.name, target.path()};
}

Result<StagedFile> stage_file(const WriterLock& held, const std::string& path, const Render& render,
                              const PublishMode& mode, const StagingWording& wording,
                              JournalWriter* journal) {
  auto target = resolve_write_target(path);
  if (!target) return std::unexpected(in_context(std::move(target.error()), wording.save));
  // The outcome starts as changed; only a comparison that finds the same bytes clears it.
  StagedFile staged{{path, true, std::nullopt}, std::nullopt, {}, {}, {}};
  // What killed writers left goes even when the file itself stays as it is.
  if (!mode.dry_run) remove_stale_temporaries(held, *target);
  // Journalling needs an active journal and a real publication; a dry run never hashes or keeps
  // versions.
  const bool journalled = journal != nullptr && journal->active() && !mode.dry_run;
  if (journalled) {
    auto before = journal->hash_scene(placed_file(*target));
    if (before) staged.before = *before;
    // A failed hash leaves before unknown but does not stop the staging.
    if (!before) log_journal_failure("hash", target->path(), before.error());
  }
  if (mode.dry_run) {
    auto old = read_old_file(*target);
    if (!old) return std::unexpected(in_context(std::move(old.error()), wording.save));
    auto compared = compared_with(render, std::move(*old));
    if (!compared) return std::unexpected(in_context(std::move(compared.error()), wording.render));
    staged.outcome.changed = compared->has_value();
    staged.outcome.compared = std::move(*compared);
    return staged;
  }
  if (mode.keep_unchanged) {
    auto old = read_old_file(*target);
    if (!old) return std::unexpected(in_context(std::move(old.error()), wording.save));
    auto same = renders_as(render, *old);
    if (!same) return std::unexpected(in_context(std::move(same.error()), wording.render));
    staged.outcome.changed = !*same;
    if (!staged.outcome.changed) {
      if (journalled) {
        // Unchanged bytes mean the hash after equals the hash before. The target is kept so that
        // placed_file can still name the file for the journal.
        staged.after = staged.before;
        staged.untouched = std::move(*target);
      }
      return staged;
    }
  }
  // Declared before the file, so that it outlives the file's buffer that it taps.
  std::optional<Sha256> hasher;
  auto file = TemporaryFile::create(std::move(*target));
  if (!file) return std::unexpected(in_context(std::move(file.error()), wording.save));
  // The hasher sees the bytes as the render writes them, so no second read of the file is needed.
  if (journalled) file->out().tap(&hasher.emplace());
  if (auto rendered = render(file->out()); !rendered)
    return std::unexpected(in_context(std::move(rendered.error()), wording.render));
  if (auto finished = file->finish(); !finished)
    return std::unexpected(in_context(std::move(finished.error()), wording.save));
  if (hasher) {
    // The tap is cut before the hasher finishes, so later writes to the buffer cannot reach a
    // finished hasher.
    file->out().tap(nullptr);
    auto after = hasher->finish();
    if (after) staged.after = *after;
    if (!after) log_journal_failure("hash", file->target().path(), after.error());
    // A version is kept only when the new hash is known; the copy is made from the temporary
    // file's descriptor before it is put in place.
    auto kept = after ? journal->keep_version(*after, file->fd(), file->target().path()) : Status{};
    if (!kept) log_journal_failure("keep a version of", file->target().path(), kept.error());
  }
  staged.file = std::move(*file);
  return staged;
}

}  // namespace trelis
