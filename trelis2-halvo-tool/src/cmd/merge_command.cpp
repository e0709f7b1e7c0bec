#include "cmd/merge_command.hpp"

#include "cmd/merge_rules.hpp"
#include "document/policy_json.hpp"
#include "error/scene_error.hpp"
#include "io/file_io.hpp"
#include "io/temporary_file.hpp"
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

Status merge_policies(const MergeArgs& args, const std::string& accepted_output,
                      const WarningSink& warn, const LockName& lock_name) {
  if (args.to_add.empty()) return {};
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

  Result<std::string> text = serialize_policy(*base);
  if (!text) {
    return std::unexpected(std::move(text.error()).context("failed to serialize merged policy"));
  }
  auto target = resolve_write_target(args.output);
  if (!target)
    return std::unexpected(std::move(target.error()).context("failed to save merged policy"));
  remove_stale_temporaries(*target);
  Status written = replace_file(std::move(*target), *text);
  if (!written) {
    return std::unexpected(std::move(written.error()).context("failed to save merged policy"));
  }
  return {};
}

}  // namespace trelis::tool
