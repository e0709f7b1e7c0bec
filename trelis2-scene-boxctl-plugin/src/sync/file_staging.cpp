#include "sync/file_staging.hpp"

#include "io/comparing_output.hpp"
#include "io/replaced_file.hpp"

namespace trelis {
namespace {

// Whether `render` gives exactly `old` (nothing: there is no old file).
[[nodiscard]] Result<bool> renders_as(const Render& render, const std::optional<std::string>& old) {
  if (!old) return false;
  ComparingOutput comparison(*old);
  if (auto rendered = render(comparison); !rendered)
    return std::unexpected(std::move(rendered.error()));
  return comparison.equal();
}

}  // namespace

Result<StagedFile> stage_file(const WriterLock& held, const std::string& path, const Render& render,
                              const PublishMode& mode, const StagingWording& wording) {
  auto target = resolve_write_target(path);
  if (!target) return std::unexpected(in_context(std::move(target.error()), wording.save));
  StagedFile staged{{path, true}, std::nullopt};
  // What killed writers left goes even when the file itself stays as it is.
  if (!mode.dry_run) remove_stale_temporaries(held, *target);
  if (mode.keep_unchanged || mode.dry_run) {
    auto old = read_old_file(*target);
    if (!old) return std::unexpected(in_context(std::move(old.error()), wording.save));
    auto same = renders_as(render, *old);
    if (!same) return std::unexpected(in_context(std::move(same.error()), wording.render));
    staged.outcome.changed = !*same;
    if (mode.dry_run || !staged.outcome.changed) return staged;
  }
  auto file = TemporaryFile::create(std::move(*target));
  if (!file) return std::unexpected(in_context(std::move(file.error()), wording.save));
  if (auto rendered = render(file->out()); !rendered)
    return std::unexpected(in_context(std::move(rendered.error()), wording.render));
  if (auto finished = file->finish(); !finished)
    return std::unexpected(in_context(std::move(finished.error()), wording.save));
  staged.file = std::move(*file);
  return staged;
}

}  // namespace trelis
