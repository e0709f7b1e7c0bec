#include "cmd/merge_command.hpp"

#include "cmd/document_diff.hpp"
#include "cmd/merge_rules.hpp"
#include "document/document.hpp"
#include "io/file_io.hpp"
#include "sync/sync.hpp"
#include "text/quoting.hpp"

namespace trelis::tool {

std::string merge_log_line(const MergeArgs& args) {
  std::string list = "[";
  for (std::size_t i = 0; i < args.to_add.size(); ++i) {
    if (i > 0) list += ", ";
    list += debug_quoted(args.to_add[i]);
  }
  list += "]";
  return "running merge command: " + args.base_on + " + " + list + " => " + args.output;
}

Result<Policy> load_merge_source(const std::string& path) {
  Result<std::string> bytes = read_file(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  Result<Policy> policy = parse_policy(*bytes);
  if (!policy) {
    return std::unexpected(std::move(policy.error())
                               .context("failed to deserialize policy")
                               .context("failed to load base_on policy from " + path));
  }
  return policy;
}

Result<MergeOutcome> merge_policies(const MergeArgs& args, const std::string& accepted_output,
                                    const WarningSink& warn, const LockName& lock_name) {
  if (args.to_add.empty()) return MergeOutcome{};
  if (args.output != accepted_output) {
    return std::unexpected(Error::text("refusing to save the merged policy to " +
                                       debug_quoted(args.output) + ": the output must be " +
                                       accepted_output));
  }

  auto lock = EditorLock::acquire(lock_name);
  if (!lock) return std::unexpected(std::move(lock.error()));
  Result<Policy> base = load_merge_source(args.base_on);
  if (!base) return std::unexpected(std::move(base.error()));

  std::vector<Policy> layers;
  for (const std::string& path : args.to_add) {
    Result<Policy> layer = load_merge_source(path);
    if (!layer) {
      return std::unexpected(std::move(layer.error()).context("failed to load to_add policy"));
    }
    layers.push_back(std::move(*layer));
  }

  for (const Policy& layer : layers) {
    Breadcrumb breadcrumb(warn);
    merge_policy(*base, layer, breadcrumb);
  }

  Publication merged;
  merged.document = &*base;
  merged.document_path = args.output;
  merged.wording = &kMergeWording;
  merged.mode = {.keep_unchanged = true, .dry_run = args.dry_run};
  auto published = publish(*lock, merged);
  if (!published) return std::unexpected(std::move(published.error()));
  MergeOutcome outcome{std::move(published->files), {}};
  if (args.dry_run && outcome.files.front().changed) {
    auto after = serialize_policy(*base);
    if (!after) {
      return std::unexpected(std::move(after.error()).context("failed to serialize merged policy"));
    }
    auto before = read_file(args.output);
    outcome.diff = unified_diff(before ? *before : std::string(), *after, args.output);
  }
  return outcome;
}

}  // namespace trelis::tool
