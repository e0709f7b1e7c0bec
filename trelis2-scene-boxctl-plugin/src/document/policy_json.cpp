// Loading and saving the scene document file.
#include "document/policy_json.hpp"

#include "document/json_format.hpp"
#include "io/file_io.hpp"

namespace trelis {

Result<Policy> load_policy(const std::string& path) {
  // Asks for kJsonPadding bytes after the text, which parse_policy_padded needs to read it in
  // place.
  auto bytes = read_regular_file(path, kJsonPadding);
  if (!bytes) {
    return std::unexpected(
        std::move(bytes.error())
            .context("failed to read plugin policy json from file " + path, path));
  }
  auto policy = parse_policy_padded(*bytes);
  if (!policy) {
    // Each failure gets one context naming its stage, reading or parsing.
    return std::unexpected(
        std::move(policy.error()).context("when deserializing loaded json bytes to policy"));
  }
  return policy;
}

}  // namespace trelis
