#include "cmd/sync_command.hpp"

#include "compiler/compiler.hpp"
#include "compiler/unsafe_policy_text.hpp"
#include "document/json_format.hpp"
#include "document/policy_json.hpp"
#include "document/scene_paths.hpp"
#include "io/file_io.hpp"
#include "sync/commit.hpp"
#include "sync/deployment.hpp"
#include "sync/editor_lock.hpp"
#include "sync/framework_status.hpp"
#include "sync/plugin_policy_merge.hpp"

namespace trelis::tool {
namespace {

constexpr const char* kMergeScene = "qel_defender";
constexpr std::uint32_t kFullDeployment = 2;

// Reads and compiles the scene document into the policy text file.
[[nodiscard]] Status compile_scene() {
  auto bytes = read_file(paths::kSceneDocument, kJsonPadding);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto policy = parse_policy_padded(*bytes);
  if (!policy) return std::unexpected(std::move(policy.error()));
  if (auto unsafe = find_unsafe_policy_text(*policy)) {
    return std::unexpected(Error::text("refusing to compile the scene: " + *unsafe));
  }
  auto staged = stage_policy_text(paths::kPolicyText, build_context(*policy));
  if (!staged) return std::unexpected(std::move(staged.error()));
  return staged->put_in_place();
}

}  // namespace

Result<SyncOutcome> sync_scene() {
  if (!path_exists(paths::kSceneDocument)) return SyncOutcome::NoSceneDocument;
  auto lock = EditorLock::acquire(kSceneLock);
  if (!lock) return std::unexpected(std::move(lock.error()));
  if (auto compiled = compile_scene(); !compiled) {
    return std::unexpected(std::move(compiled.error()));
  }
  if (auto merged = merge_plugin_policy(kMergeScene); !merged) {
    return std::unexpected(std::move(merged.error()));
  }
  // The program's sync is a full deployment of the scene on disk.
  const Deployment deployment = choose_deployment(kFullDeployment, true, framework_status() != 0);
  if (auto deployed = deploy(deployment, {}, InitCompileFailure::LoggedKind); !deployed) {
    return std::unexpected(std::move(deployed.error()));
  }
  return deployment == Deployment::Full ? SyncOutcome::DeployedInFull
                                        : SyncOutcome::CompiledForNextStart;
}

}  // namespace trelis::tool
