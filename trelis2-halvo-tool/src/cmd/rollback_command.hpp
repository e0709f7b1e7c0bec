// The `rollback` command: the scene document of a journal entry published again, as a change of
// its own.
#pragma once

#include <string>
#include <vector>

#include "cmd/tool_command.hpp"
#include "error/error.hpp"
#include "journal/journal.hpp"
#include "sync/sync.hpp"

namespace trelis::tool {

// What a rollback did, or on a dry run would do.
struct RollbackOutcome {
  bool in_force = false;  // the version is the scene document already: nothing was done
  std::vector<FileOutcome> files;
  Deployment deployment = Deployment::None;
  std::string diff;  // dry run: how the scene document would change
};

// Reads entry args.sequence of the journal at `journal_directory` (no lock) and its scene
// document, checked against its hash; refuses it when it holds text that would break the policy
// text or a name the library would refuse (policy_text_findings). Then, holding `lock`, publishes
// those bytes as the scene document at `scene_path` exactly as they were: compiled, the plug-in
// policies merged, deployed in full (or compiled for the next start), journalled as a rollback
// of the entry. When the scene document already holds those bytes, does nothing (in_force). A
// dry run writes nothing and returns the diff. Fails when the journal cannot be read, holds no
// such entry or no kept version of it, the version changed on disk, or as the publication fails.
[[nodiscard]] Result<RollbackOutcome> rollback_scene(
    const RollbackArgs& args, const LockName& lock, const std::string& scene_path,
    const std::string& journal_directory = kJournalDirectory);

}  // namespace trelis::tool
