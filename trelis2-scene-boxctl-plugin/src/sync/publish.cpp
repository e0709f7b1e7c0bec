#include "sync/publish.hpp"

#include "compiler/compile_context.hpp"
#include "compiler/compiler.hpp"
#include "compiler/unsafe_policy_text.hpp"
#include "document/policy_json.hpp"
#include "document/scene_paths.hpp"
#include "io/file_io.hpp"
#include "io/temporary_file.hpp"
#include "sync/framework_status.hpp"
#include "sync/plugin_policy_merge.hpp"

namespace trelis {
namespace {

// `failure` under `context`, or unchanged when the wording gives it none.
Error in_context(Error failure, std::string_view context) {
  if (!context.empty()) failure.context(std::string(context));
  return failure;
}

// The document written and finished in a temporary file beside `path`.
[[nodiscard]] Result<TemporaryFile> stage_document(const EditorLock& held, const std::string& path,
                                                   const Policy& policy,
                                                   const PublishWording& wording) {
  auto file = TemporaryFile::create_sweeping(held, path);
  if (!file) return std::unexpected(in_context(std::move(file.error()), wording.save_document));
  if (auto written = write_policy_json(policy, file->out()); !written) {
    return std::unexpected(in_context(std::move(written.error()), wording.serialize_document));
  }
  if (auto finished = file->finish(); !finished)
    return std::unexpected(in_context(std::move(finished.error()), wording.save_document));
  return file;
}

// The policy text of `context` written and finished in a temporary file beside `path`.
[[nodiscard]] Result<TemporaryFile> stage_policy_text(const EditorLock& held,
                                                      const std::string& path,
                                                      const CompileContext& context,
                                                      const PublishWording& wording) {
  auto file = TemporaryFile::create_sweeping(held, path);
  if (!file) return std::unexpected(in_context(std::move(file.error()), wording.save_policy_text));
  write_text(context, file->out());
  if (auto finished = file->finish(); !finished)
    return std::unexpected(in_context(std::move(finished.error()), wording.save_policy_text));
  return file;
}

// Puts `file` in place, when there is one.
[[nodiscard]] Status put_in_place(std::optional<TemporaryFile>& file, std::string_view context) {
  if (!file) return {};
  if (auto placed = file->put_in_place(); !placed)
    return std::unexpected(in_context(std::move(placed.error()), context));
  return {};
}

// The deployment the system is in for `sync`, with the policy text at `text_path`.
Deployment deployment_for(std::uint32_t sync, const std::string& text_path) {
  const bool files = path_exists(text_path) && path_exists(paths::kBasePolicy);
  return choose_deployment(sync, files, framework_status() != 0);
}

}  // namespace

Publication commit_of(const std::string& path, const Policy& document, std::uint32_t sync) {
  Publication commit;
  commit.document = &document;
  commit.document_path = path;
  commit.compiled = &document;
  commit.merge_scene = document.scene;
  commit.sync = sync;
  commit.wording = &kCommitWording;
  return commit;
}

Result<Published> publish(const EditorLock& held, const Publication& publication) {
  const PublishWording& wording = *publication.wording;
  std::optional<CompileContext> context;
  if (publication.compiled) {
    if (auto unsafe = find_unsafe_policy_text(*publication.compiled)) {
      return std::unexpected(Error::text(std::string(wording.refusal) + *unsafe));
    }
    context.emplace(build_context(*publication.compiled));
  }

  std::optional<TemporaryFile> document_file, text_file;
  if (publication.document) {
    auto staged = stage_document(held, publication.document_path, *publication.document, wording);
    if (!staged) return std::unexpected(std::move(staged.error()));
    document_file = std::move(*staged);
  }
  if (context) {
    auto staged = stage_policy_text(held, publication.text_path, *context, wording);
    if (!staged) return std::unexpected(std::move(staged.error()));
    text_file = std::move(*staged);
  }
  if (auto placed = put_in_place(document_file, wording.save_document); !placed)
    return std::unexpected(std::move(placed.error()));
  if (auto placed = put_in_place(text_file, wording.save_policy_text); !placed)
    return std::unexpected(std::move(placed.error()));

  if (publication.merge_scene) {
    if (auto merged = merge_plugin_policy(*publication.merge_scene); !merged)
      return std::unexpected(std::move(merged.error()));
  }
  Published published;
  if (publication.sync) {
    published.deployment = deployment_for(*publication.sync, publication.text_path);
    auto deployed = deploy(published.deployment, context ? context->changes : ChangeLists{},
                           wording.init_failure);
    if (!deployed) return std::unexpected(in_context(std::move(deployed.error()), wording.deploy));
  }
  return published;
}

}  // namespace trelis
