/*
 * Formats the one-line summaries that the editing commands print. Each function only reads its
 * arguments and builds strings; the paths in the merge line have their control characters escaped.
 */
#include "cmd/outcome_line.hpp"

#include <optional>

#include "document/document.hpp"
#include "text/quoting.hpp"

namespace trelis::tool {
namespace {

// An unset flag is spelled "null", as in the JSON output.
std::string value_text(const std::optional<bool>& value) {
  if (!value) return "null";
  return *value ? "true" : "false";
}

}  // namespace

std::string file_line(const FileOutcome& file, bool dry_run) {
  // An unchanged file reads the same whether or not it is a dry run.
  if (!file.changed) return "unchanged " + file.path;
  return (dry_run ? "would change " : "changed ") + file.path;
}

std::string sync_outcome_line(const SyncOutcome& outcome, bool dry_run) {
  // With no scene document, the line says so, naming the scene document path, whatever the
  // deployment.
  if (!outcome.scene_document) {
    return std::string("sync: nothing to do: there is no scene document ") + paths::kSceneDocument;
  }
  const std::string verb = dry_run ? "would " : "";
  // Only Full gives the deploy line; every other deployment gives the next-start line.
  if (outcome.published.deployment == Deployment::Full) {
    return "sync: " + verb + (dry_run ? "deploy" : "deployed") + " the policy in full";
  }
  return "sync: " + verb + (dry_run ? "compile" : "compiled") +
         " the policy for the next start: the framework is not active";
}

std::string merge_outcome_line(const MergeArgs& args) {
  const std::size_t count = args.to_add.size();
  if (count == 0) return "merge: nothing to merge: no document to add";
  // One document gives "merged 1 document", any other count the plural; both paths are escaped, so
  // a newline in a path cannot split the line.
  return "merge: merged " + std::to_string(count) + (count == 1 ? " document" : " documents") +
         " over " + escape_control_characters(args.base_on) + " into " +
         escape_control_characters(args.output);
}

std::vector<std::string> config_value_lines(const ConfigSetArgs& args,
                                            const ConfigOutcome& outcome) {
  // Field holds references into args and outcome, so it is only valid within this call.
  struct Field {
    const char* key;
    const std::optional<bool>& given;
    const std::optional<bool>& before;
    const std::optional<bool>& after;
  };
  const Field fields[] = {
      {"initialized", args.initialized, outcome.before.initialized, outcome.after.initialized},
      {"sync_trelis_utils", args.sync_trelis_utils, outcome.before.sync_trelis_utils,
       outcome.after.sync_trelis_utils},
      {"box_enabled", args.box_enabled, outcome.before.box_enabled, outcome.after.box_enabled},
  };
  std::vector<std::string> lines;
  for (const Field& field : fields) {
    // Flags not given are skipped, and the order is the array's: given box_enabled with before
    // unset and after true, the line is "box_enabled: null -> true".
    if (!field.given) continue;
    lines.push_back(std::string(field.key) + ": " + value_text(field.before) + " -> " +
                    value_text(field.after));
  }
  return lines;
}

}  // namespace trelis::tool
