#include "cmd/sync_command.hpp"

#include "io/file_io.hpp"
#include "log/syslog_writer.hpp"
#include "policy/compiler.hpp"
#include "policy/policy_json.hpp"
#include "policy/scene_paths.hpp"
#include "policy/thirdlib/plugin_policy_merge.hpp"
#include "policy/unsafe_policy_text.hpp"
#include "sync/commit.hpp"
#include "sync/framework_status.hpp"
#include "sync/interpreter_api.h"
#include "sync/scene_lock.hpp"

namespace trelis::tool {
namespace {

constexpr const char* kMergeScene = "qel_defender";

// Reads and compiles the scene document into the policy text file.
Status compile_scene() {
  auto bytes = read_file(paths::kSceneDocument);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto policy = parse_policy(*bytes);
  if (!policy) return std::unexpected(std::move(policy.error()));
  if (auto unsafe = find_unsafe_policy_text(*policy)) {
    return std::unexpected(Error::text("refusing to compile the scene: " + *unsafe));
  }
  remove_stale_temporaries(paths::kPolicyText);
  auto staged = stage_policy_text(paths::kPolicyText, build_context(*policy));
  if (!staged) return std::unexpected(std::move(staged.error()));
  return staged->put_in_place();
}

Status compile_for_next_start() {
  if (int r = compileInitPolicy(); r != 0) {
    log_message(LogLevel::Info, "init policy compile policy failed ret:" + std::to_string(r));
    return std::unexpected(Error::scene(SceneError::of(SceneErrorKind::CompileInitPolicy)));
  }
  log_message(LogLevel::Info, "only compile policy");
  return {};
}

}  // namespace

Result<SyncOutcome> sync_scene() {
  if (!path_exists(paths::kSceneDocument)) return SyncOutcome::NoSceneDocument;
  auto lock = SceneLock::acquire(paths::kSceneDocument);
  if (!lock) return std::unexpected(std::move(lock.error()));
  if (auto compiled = compile_scene(); !compiled) {
    return std::unexpected(std::move(compiled.error()));
  }
  if (auto merged = merge_plugin_policy(kMergeScene); !merged) {
    return std::unexpected(std::move(merged.error()));
  }
  if (framework_status() != 0) {
    if (auto deployed = deploy_policy(); !deployed) {
      return std::unexpected(std::move(deployed.error()));
    }
    return SyncOutcome::DeployedInFull;
  }
  if (auto compiled = compile_for_next_start(); !compiled) {
    return std::unexpected(std::move(compiled.error()));
  }
  return SyncOutcome::CompiledForNextStart;
}

}  // namespace trelis::tool
