#include "sync/publish.hpp"

#include "compiler/compile_context.hpp"
#include "compiler/compiler.hpp"
#include "compiler/unsafe_policy_text.hpp"
#include "document/policy_json.hpp"
#include "document/scene_paths.hpp"
#include "io/file_io.hpp"
#include "sync/framework_status.hpp"
#include "sync/plugin_policy_merge.hpp"

namespace trelis {
namespace {

// Puts `staged` in place, when it waits in a temporary file.
[[nodiscard]] Status put_in_place(StagedFile& staged, std::string_view context) {
  if (!staged.file) return {};
  if (auto placed = staged.file->put_in_place(); !placed)
    return std::unexpected(in_context(std::move(placed.error()), context));
  return {};
}

// The deployment the system is in for `sync`, the policy text there or not.
Deployment deployment_for(std::uint32_t sync, bool text_present) {
  const bool files = text_present && path_exists(paths::kBasePolicy);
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

  Published published;
  std::optional<StagedFile> document, text;
  if (publication.document) {
    const Policy& policy = *publication.document;
    auto staged = stage_file(held, publication.document_path,
                             [&](OutputBuffer& out) { return write_policy_json(policy, out); },
                             publication.mode, {wording.serialize_document, wording.save_document});
    if (!staged) return std::unexpected(std::move(staged.error()));
    published.files.push_back(staged->outcome);
    document = std::move(*staged);
  }
  if (context) {
    auto staged =
        stage_file(held, publication.text_path,
                   [&](OutputBuffer& out) {
                     write_text(*context, out);
                     return Status{};
                   },
                   publication.mode, {wording.save_policy_text, wording.save_policy_text});
    if (!staged) return std::unexpected(std::move(staged.error()));
    published.files.push_back(staged->outcome);
    text = std::move(*staged);
  }
  if (document) {
    if (auto placed = put_in_place(*document, wording.save_document); !placed)
      return std::unexpected(std::move(placed.error()));
  }
  if (text) {
    if (auto placed = put_in_place(*text, wording.save_policy_text); !placed)
      return std::unexpected(std::move(placed.error()));
  }

  if (publication.sync) {
    // On a dry run the policy text counts as there when it would be written.
    const bool text_present = path_exists(publication.text_path) || context.has_value();
    published.deployment = deployment_for(*publication.sync, text_present);
  }
  if (publication.mode.dry_run) return published;
  if (publication.merge_scene) {
    if (auto merged = merge_plugin_policy(*publication.merge_scene); !merged)
      return std::unexpected(std::move(merged.error()));
  }
  auto deployed = deploy(published.deployment, context ? context->changes : ChangeLists{},
                         wording.init_failure);
  if (!deployed) return std::unexpected(in_context(std::move(deployed.error()), wording.deploy));
  return published;
}

Result<FileOutcome> publish_file(const WriterLock& held, const std::string& path,
                                 std::string_view bytes, const PublishMode& mode,
                                 const StagingWording& wording) {
  auto staged = stage_file(
      held, path,
      [&](OutputBuffer& out) {
        out.append(bytes);
        return Status{};
      },
      mode, wording);
  if (!staged) return std::unexpected(std::move(staged.error()));
  if (auto placed = put_in_place(*staged, wording.save); !placed)
    return std::unexpected(std::move(placed.error()));
  return staged->outcome;
}

}  // namespace trelis
