// The one way the scene is edited: under the scene lock, load the document, change it in memory,
// mark the box module changed, and commit it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "document/policy.hpp"
#include "error/error.hpp"
#include "journal/entry.hpp"
#include "sync/editor_lock.hpp"

namespace trelis {

// What an edit changes of the box module, and so what an incremental deployment sends: its
// variables (the box list, the protected users: its section is recompiled) or its switch (its
// dynamic boolean is set).
enum class BoxModuleChange { Variables, Switch };

class SceneEdit {
 public:
  // Takes the scene lock, then loads the document at `path`; `what` is the change asked for, as
  // the journal records it. Fails with the lock's error or the load's chain, unchanged: each
  // caller answers a document it cannot load in its own way.
  [[nodiscard]] static Result<SceneEdit> begin(const std::string& path, JournalOperation what);

  // Changes the document with `edit` (in memory only); when that succeeds, marks the box module
  // (section_changed for Variables, enable_dyn_changed for Switch) and commits the document to
  // its path with `sync`, `commit_context` (when not empty) in front of a commit failure. Fails
  // with the edit's error (nothing written) or the commit's. The lock is held until the edit
  // object goes.
  [[nodiscard]] Status commit(std::uint32_t sync, BoxModuleChange change,
                              const std::function<Status(Policy&)>& edit,
                              std::string_view commit_context = {});

 private:
  SceneEdit(std::string path, EditorLock lock, Policy policy, JournalOperation what)
      : path_(std::move(path)),
        lock_(std::move(lock)),
        policy_(std::move(policy)),
        what_(std::move(what)) {}
  std::string path_;
  EditorLock lock_;
  Policy policy_;
  JournalOperation what_;
};

}  // namespace trelis
