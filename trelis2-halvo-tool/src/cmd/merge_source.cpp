/*
 * Loads one merge document: reads it as a regular file, parses it, and on success can turn each
 * unknown key into a merge warning line with its line and column. A read failure is passed up
 * unchanged, while a parse failure gets two contexts, the outer one carrying the path that
 * merge_failure_line looks for.
 */
#include "cmd/merge_source.hpp"

#include "sync/sync.hpp"
#include "text/text.hpp"

namespace trelis::tool {
namespace {

Result<Policy> load_source(const std::string& path, std::vector<std::string>* unknown) {
  Result<std::string> bytes = read_regular_file(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  std::vector<UnknownKey> keys;
  Result<Policy> policy = parse_policy(*bytes, keys);
  // Warning lines are built only when parsing succeeded and a list was given; the one-argument
  // overload passes nullptr.
  if (policy && unknown != nullptr) {
    const TextLines lines(*bytes);
    for (const UnknownKey& key : keys) {
      const TextPlace place = lines.stopping_place(key.consumed);
      unknown->push_back(
          escape_control_characters("merge: " + path + ": unknown key " + shown_text(key.key) +
                                    " (line " + std::to_string(place.line) + ", column " +
                                    std::to_string(place.column) + "); nothing of it was merged"));
    }
  }
  if (!policy) {
    return std::unexpected(std::move(policy.error())
                               .context("failed to deserialize policy")
                               .context("failed to load base_on policy from " + path, path));
  }
  return policy;
}

}  // namespace

Result<Policy> load_merge_source(const std::string& path) {
  return load_source(path, nullptr);
}

Result<Policy> load_merge_source(const std::string& path, std::vector<std::string>& unknown) {
  return load_source(path, &unknown);
}

}  // namespace trelis::tool
