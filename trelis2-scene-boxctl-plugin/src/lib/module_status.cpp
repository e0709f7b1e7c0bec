/*
 * Reads the box module's configured status: it loads the scene document, finds the box module and
 * converts its fields. A load failure passes up unchanged, and a missing module becomes a text
 * error.
 */
#include "lib/module_status.hpp"

#include "document/box_module.hpp"
#include "document/policy_json.hpp"
#include "document/scene_paths.hpp"
#include "lib/export_frame.hpp"

namespace trelis {

Result<std::int32_t> module_status_of() {
  auto policy = load_policy(paths::kSceneDocument);
  if (!policy) return std::unexpected(std::move(policy.error()));
  const Module* box = find_module(*policy, kBoxModule);
  if (box == nullptr) return std::unexpected(Error::text("get module failed"));
  return configured_module_status(*box);
}

}  // namespace trelis
