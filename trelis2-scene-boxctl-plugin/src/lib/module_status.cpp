#include "lib/module_status.hpp"

#include "document/box_module.hpp"
#include "document/policy_json.hpp"
#include "document/scene_paths.hpp"
#include "lib/export_frame.hpp"

namespace trelis {

const Module* find_module(const Policy& policy, std::string_view path) {
  const std::vector<NamedModule>* map = &policy.modules;
  const Module* found = nullptr;
  for (;;) {
    auto dot = path.find('.');
    found = find_in(*map, path.substr(0, dot));
    if (found == nullptr || dot == std::string_view::npos) return found;
    map = &found->modules;
    path.remove_prefix(dot + 1);
  }
}

Module* find_module(Policy& policy, std::string_view path) {
  return const_cast<Module*>(find_module(static_cast<const Policy&>(policy), path));
}

Result<std::int32_t> module_status_of() {
  auto policy = load_policy(paths::kSceneDocument);
  if (!policy) return std::unexpected(std::move(policy.error()));
  const Module* box = find_module(*policy, kBoxModule);
  if (box == nullptr) return std::unexpected(Error::text("get module failed"));
  return configured_module_status(*box);
}

}  // namespace trelis
