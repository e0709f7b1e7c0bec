#include "sync/publish.hpp"

#include "compiler/compile_context.hpp"
#include "compiler/compiler.hpp"
#include "compiler/unsafe_policy_text.hpp"
#include "document/policy_json.hpp"
#include "document/scene_paths.hpp"
#include "io/file_io.hpp"
#include "io/write_target.hpp"
#include "sync/framework_status.hpp"
#include "sync/plugin_policy_merge.hpp"
#include "sync/publish_record.hpp"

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

// What a publication has staged: the compiled scene, its files waiting beside theirs, and what
// it will do.
struct Staged {
  std::optional<CompileContext> context;
  std::optional<StagedFile> document;
  std::optional<StagedFile> text;
  Published published;
};

// Refuses unsafe text, compiles, and stages the document and the policy text (nothing replaced
// yet); chooses the deployment for the sync mode, the policy text counting as there when it will
// be written.
[[nodiscard]] Result<Staged> stage(const EditorLock& held, const Publication& publication,
                                   JournalWriter* journal) {
  const PublishWording& wording = *publication.wording;
  Staged staged;
  if (publication.compiled) {
    if (auto unsafe = find_unsafe_policy_text(*publication.compiled)) {
      return std::unexpected(Error::text(std::string(wording.refusal) + *unsafe));
    }
    staged.context.emplace(build_context(*publication.compiled));
  }
  if (publication.document) {
    const Policy& policy = *publication.document;
    const auto& bytes = publication.document_bytes;
    auto file = stage_file(
        held, publication.document_path,
        [&](OutputBuffer& out) {
          if (!bytes) return write_policy_json(policy, out);
          out.append(*bytes);
          return Status{};
        },
        publication.mode, {wording.serialize_document, wording.save_document}, journal);
    if (!file) return std::unexpected(std::move(file.error()));
    staged.published.files.push_back(file->outcome);
    staged.document = std::move(*file);
  }
  if (staged.context) {
    const CompileContext& context = *staged.context;
    auto file = stage_file(held, publication.text_path,
                           [&](OutputBuffer& out) {
                             write_text(context, out);
                             return Status{};
                           },
                           publication.mode, {wording.save_policy_text, wording.save_policy_text});
    if (!file) return std::unexpected(std::move(file.error()));
    staged.published.files.push_back(file->outcome);
    staged.text = std::move(*file);
  }
  if (publication.sync) {
    const bool text_present = path_exists(publication.text_path) || staged.context.has_value();
    staged.published.deployment = deployment_for(*publication.sync, text_present);
  }
  return staged;
}

// Puts the staged document, then the staged policy text, in place.
[[nodiscard]] Status place(Staged& staged, const PublishWording& wording) {
  if (staged.document) {
    if (auto placed = put_in_place(*staged.document, wording.save_document); !placed) return placed;
  }
  if (staged.text) {
    if (auto placed = put_in_place(*staged.text, wording.save_policy_text); !placed) return placed;
  }
  return {};
}

// Has the plug-in manager merge the scene's plug-in policies, then carries out the deployment;
// the call that failed is set in `failed`.
[[nodiscard]] Status deploy(const Publication& publication, const Staged& staged,
                            FailedCall& failed) {
  const PublishWording& wording = *publication.wording;
  if (publication.merge_scene) {
    if (auto merged = merge_plugin_policy(*publication.merge_scene, &failed); !merged)
      return merged;
  }
  auto deployed = trelis::deploy(staged.published.deployment,
                                 staged.context ? staged.context->changes : ChangeLists{},
                                 wording.init_failure, &failed);
  if (!deployed) return std::unexpected(in_context(std::move(deployed.error()), wording.deploy));
  return {};
}

// The scene document as the journal records it: the staged document's hashes, or, for a
// publication that compiles a document it does not write, the hash of the file it was read from.
JournalScene journal_scene(JournalWriter& journal, const Publication& publication,
                           const Staged& staged) {
  if (staged.document) return {staged.document->before, staged.document->after, std::nullopt};
  if (!publication.compiled_from) return {};
  auto target = resolve_write_target(*publication.compiled_from);
  if (!target) return {};
  auto digest = journal.hash_scene(placed_file(*target));
  if (!digest || !*digest) return {};
  return {*digest, *digest, std::nullopt};
}

// Journals the publication (`result`: how it ended; `placed`: its files were put in place).
void record(JournalWriter& journal, const Publication& publication, const Staged& staged,
            bool placed, const Status& result, const FailedCall& failed) {
  PublicationFacts facts{&*publication.journal,
                         journal_scene(journal, publication, staged),
                         false,
                         staged.text.has_value(),
                         publication.sync,
                         staged.published.deployment,
                         placed,
                         &result,
                         &failed};
  // The scene document changed by its hashes (or as staging saw it); the policy text only where
  // staging compared it: a commit that writes it without comparing writes what the scene it did
  // not change compiles to.
  const StagedFile* staged_document = staged.document ? &*staged.document : nullptr;
  facts.changed =
      staged_document != nullptr && (staged_document->before && staged_document->after
                                         ? *staged_document->before != *staged_document->after
                                         : staged_document->outcome.changed);
  if (staged.text && publication.mode.keep_unchanged && staged.text->outcome.changed)
    facts.changed = true;
  auto entry = publication_entry(facts);
  if (!entry) return;
  std::optional<PlacedFile> document;
  if (staged.document) document = placed_file(*staged.document);
  journal.record(*entry, document);
}

}  // namespace

Publication commit_of(const std::string& path, const Policy& document, std::uint32_t sync,
                      std::optional<JournalOperation> journal) {
  Publication commit;
  commit.document = &document;
  commit.document_path = path;
  commit.compiled = &document;
  commit.merge_scene = document.scene;
  commit.sync = sync;
  commit.wording = &kCommitWording;
  commit.journal = std::move(journal);
  return commit;
}

Result<Published> publish(const EditorLock& held, const Publication& publication) {
  std::optional<JournalWriter> journal;
  if (publication.journal && !publication.mode.dry_run) journal = JournalWriter::open_system();
  auto staged = stage(held, publication, journal ? &*journal : nullptr);
  if (!staged) return std::unexpected(std::move(staged.error()));
  if (publication.mode.dry_run) return std::move(staged->published);
  FailedCall own;
  FailedCall& failed = publication.failed_call != nullptr ? *publication.failed_call : own;
  Status result = place(*staged, *publication.wording);
  const bool placed = result.has_value();
  if (placed) result = deploy(publication, *staged, failed);
  if (journal) record(*journal, publication, *staged, placed, result, failed);
  if (!result) return std::unexpected(std::move(result.error()));
  return std::move(staged->published);
}

Result<FileOutcome> publish_file(const WriterLock& held, const std::string& path,
                                 std::string_view bytes, const PublishMode& mode,
                                 const StagingWording& wording,
                                 const std::optional<JournalOperation>& journal) {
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
  if (journal && !mode.dry_run && staged->outcome.changed) {
    JournalEntry entry;
    entry.who = current_actor();
    entry.what = *journal;
    JournalWriter::open_system().record(entry, std::nullopt);
  }
  return staged->outcome;
}

}  // namespace trelis
