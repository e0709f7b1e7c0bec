/*
 * Commits a policy document in a fixed order. It rejects unsafe text, compiles the document once
 * into a context, and stages both the scene document and the policy text as temporary files. Only
 * then does it move each file into place, merge plug-in policies for the scene and deploy. Both
 * staged files come from fresh_temporary, which first clears stale temporaries for the resolved
 * target. Each failure returns at once, wrapped with a context message naming the file or step.
 */
#include "sync/commit.hpp"

#include "compiler/compiler.hpp"
#include "compiler/unsafe_policy_text.hpp"
#include "document/policy_json.hpp"
#include "document/scene_paths.hpp"
#include "io/file_io.hpp"
#include "sync/deployment.hpp"
#include "sync/framework_status.hpp"
#include "sync/plugin_policy_merge.hpp"

namespace trelis {
namespace {

// The document written to a temporary file beside `path`, whose stale temporary files go first.
[[nodiscard]] Result<TemporaryFile> stage_document(const std::string& path, const Policy& policy) {
  // Stale temporaries are removed before this file is created, so the new file is not among those
  // removed.
  auto file = fresh_temporary(path);
  if (!file) return std::unexpected(std::move(file.error()).context("failed to save json data"));
  if (auto written = write_policy_json(policy, file->out()); !written) {
    return std::unexpected(std::move(written.error()).context("failed to serialize json data"));
  }
  if (auto finished = file->finish(); !finished)
    return std::unexpected(std::move(finished.error()).context("failed to save json data"));
  return file;
}

// The deployment the system is in for `sync`.
Deployment deployment_for(std::uint32_t sync) {
  // Both the policy text and the base policy must exist. The policy text was just placed, so in
  // practice this mostly tests the base policy.
  const bool files = path_exists(paths::kPolicyText) && path_exists(paths::kBasePolicy);
  // A nonzero framework status counts as an active framework.
  return choose_deployment(sync, files, framework_status() != 0);
}

}  // namespace

Result<TemporaryFile> fresh_temporary(const std::string& path) {
  // The write target is resolved first, so stale temporaries are looked for beside the real file
  // and not beside a link that names it.
  auto target = resolve_write_target(path);
  if (!target) return std::unexpected(std::move(target.error()));
  remove_stale_temporaries(*target);
  return TemporaryFile::create(std::move(*target));
}

Result<TemporaryFile> stage_policy_text(const std::string& path, const CompileContext& context) {
  auto file = fresh_temporary(path);
  if (!file) return std::unexpected(std::move(file.error()));
  write_text(context, file->out());
  if (auto finished = file->finish(); !finished)
    return std::unexpected(std::move(finished.error()));
  return file;
}

Status commit_policy(const std::string& scene_path, const Policy& policy, std::uint32_t sync) {
  if (auto unsafe = find_unsafe_policy_text(policy)) {
    return std::unexpected(Error::text("refusing to commit the scene: " + *unsafe));
  }
  // A single context serves both the policy text and the change lists passed to deployment.
  const CompileContext context = build_context(policy);
  auto scene_file = stage_document(scene_path, policy);
  if (!scene_file) return std::unexpected(std::move(scene_file.error()));
  auto policy_file = stage_policy_text(paths::kPolicyText, context);
  if (!policy_file)
    return std::unexpected(std::move(policy_file.error()).context("failed to save policy data"));
  // Placement starts only after both files are staged, so a failure to stage the policy text
  // leaves the scene document untouched.
  if (auto placed = scene_file->put_in_place(); !placed)
    return std::unexpected(std::move(placed.error()).context("failed to save json data"));
  if (auto placed = policy_file->put_in_place(); !placed)
    return std::unexpected(std::move(placed.error()).context("failed to save policy data"));
  // A merge failure is returned as is, with no added context; both files stay in place.
  if (auto merged = merge_plugin_policy(policy.scene); !merged) return merged;

  // Deployment is chosen after placement, so the file check sees the newly written policy text.
  auto deployed = deploy(deployment_for(sync), context.changes, InitCompileFailure::PlainText);
  if (!deployed)
    return std::unexpected(std::move(deployed.error()).context("failed to sync policy"));
  return {};
}

}  // namespace trelis
