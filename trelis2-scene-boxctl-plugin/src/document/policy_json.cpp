// Loading and saving the scene document file.
#include "document/policy_json.hpp"

#include "document/json_format.hpp"
#include "io/file_io.hpp"
#include "io/temporary_file.hpp"

namespace trelis {

Result<Policy> load_policy(const std::string& path) {
  auto bytes = read_file(path, kJsonPadding);
  if (!bytes) {
    return std::unexpected(
        std::move(bytes.error()).context("failed to read plugin policy json from file " + path));
  }
  auto policy = parse_policy_padded(*bytes);
  if (!policy) {
    return std::unexpected(
        std::move(policy.error()).context("when deserializing loaded json bytes to policy"));
  }
  return policy;
}

Status save_policy(const std::string& path, const Policy& policy) {
  auto json = serialize_policy(policy);
  if (!json)
    return std::unexpected(std::move(json.error()).context("failed to serialize json data"));
  auto written = replace_file(path, *json);
  if (!written)
    return std::unexpected(std::move(written.error()).context("failed to save json data"));
  return {};
}

}  // namespace trelis
