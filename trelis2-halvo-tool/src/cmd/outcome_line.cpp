#include "cmd/outcome_line.hpp"

#include "document/document.hpp"

namespace trelis::tool {

std::string sync_outcome_line(SyncOutcome outcome) {
  switch (outcome) {
    case SyncOutcome::NoSceneDocument:
      return std::string("sync: nothing to do: there is no scene document ") +
             paths::kSceneDocument;
    case SyncOutcome::DeployedInFull:
      return "sync: deployed the policy in full";
    case SyncOutcome::CompiledForNextStart:
      return "sync: compiled the policy for the next start: the framework is not active";
  }
  return "sync: done";
}

std::string merge_outcome_line(const MergeArgs& args) {
  const std::size_t count = args.to_add.size();
  if (count == 0) return "merge: nothing to merge: no document to add";
  return "merge: merged " + std::to_string(count) + (count == 1 ? " document" : " documents") +
         " over " + args.base_on + " into " + args.output;
}

}  // namespace trelis::tool
