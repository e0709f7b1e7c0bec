/*
 * SceneEdit::begin takes the scene lock before loading, so no other editor can write between the
 * load and the commit. commit applies the caller's edit in memory, flags the box module and
 * publishes the document through commit_of.
 */
#include "sync/scene_edit.hpp"

#include "document/policy_json.hpp"
#include "document/scene_paths.hpp"
#include "sync/publish.hpp"

namespace trelis {

Result<SceneEdit> SceneEdit::begin(const std::string& path, JournalOperation what) {
  auto lock = EditorLock::acquire(kSceneLock);
  if (!lock) return std::unexpected(std::move(lock.error()));
  auto policy = load_policy(path);
  if (!policy) return std::unexpected(std::move(policy.error()));
  return SceneEdit(path, std::move(*lock), std::move(*policy), std::move(what));
}

Status SceneEdit::commit(std::uint32_t sync, BoxModuleChange change,
                         const std::function<Status(Policy&)>& edit,
                         std::string_view commit_context) {
  // A failing edit returns before anything is marked or written.
  if (auto edited = edit(policy_); !edited) return edited;
  // Every edit of the scene is an edit of the box module, which it found.
  if (Module* box = find_in(policy_.modules, kBoxModule)) {
    if (change == BoxModuleChange::Variables) {
      box->section_changed = true;
    } else {
      box->enable_dyn_changed = true;
    }
  }
  auto committed = publish(lock_, commit_of(path_, policy_, sync, what_));
  if (!committed) {
    Error failure = std::move(committed.error());
    // The caller's context is added to the failure that publish returned, which already carries
    // the commit wording's context.
    if (!commit_context.empty()) failure.context(std::string(commit_context));
    return std::unexpected(std::move(failure));
  }
  return {};
}

}  // namespace trelis
