#include "sync/commit.hpp"

#include "io/file_io.hpp"
#include "log/syslog_writer.hpp"
#include "policy/policy_json.hpp"
#include "policy/scene_paths.hpp"
#include "policy/thirdlib/plugin_policy_merge.hpp"
#include "policy/unsafe_policy_text.hpp"
#include "sync/framework_status.hpp"
#include "sync/interpreter_api.h"

namespace trelis {
namespace {

// Strings handed to the interpreter library are C strings: a NUL inside cannot be passed.
Status refuse_nul(const std::string& scene, const std::string& name) {
  for (const std::string* text : {&scene, &name}) {
    if (text->find('\0') != std::string::npos) {
      return std::unexpected(
          Error::text("name " + debug_quoted(*text) + " holds a NUL byte and cannot be deployed"));
    }
  }
  return {};
}

Status deploy_incrementally(const CompileContext& context) {
  for (const auto& update : context.dynamic_updates) {
    if (auto ok = refuse_nul(update.scene, update.name); !ok) return ok;
    int r = modifyDynamicVariable(update.scene.c_str(), update.name.c_str(), update.value ? 1 : 0);
    if (r != 0) {
      return std::unexpected(Error::text("failed to save dynamic variable value: " +
                                         update.debug() + ", ret=" + std::to_string(r)));
    }
  }
  if (context.section_updates.empty()) return {};
  for (const auto& update : context.section_updates) {
    if (auto ok = refuse_nul(update.scene, update.name); !ok) return ok;
    int r = compileSectionPolicy(update.scene.c_str(), update.name.c_str());
    if (r != 0) {
      return std::unexpected(Error::text("failed to compile section policy: " + update.debug() +
                                         ", ret=" + std::to_string(r)));
    }
  }
  if (int r = deployPolicy(); r != 0) {
    return std::unexpected(
        Error::text("failed to send compiled section policy, ret=" + std::to_string(r)));
  }
  return {};
}

Status deploy_in_full() {
  if (framework_status() != 0) return deploy_policy();
  if (int r = compileInitPolicy(); r != 0) {
    return std::unexpected(
        Error::text("init policy compile policy failed ret:" + std::to_string(r)));
  }
  log_message(LogLevel::Info, "only compile policy");
  return {};
}

}  // namespace

Result<StagedFile> stage_policy_text(const std::string& path, const CompileContext& context) {
  auto file = StagedFileWriter::open(path);
  if (!file) return std::unexpected(std::move(file.error()));
  write_text(context, [&file](std::string_view piece) { file->append(piece); });
  return file->finish();
}

Status deploy_policy() {
  if (int r = deployPolicy(); r != 0) {
    log_message(LogLevel::Info, "deploy policy ret:" + std::to_string(r));
    return std::unexpected(Error::scene(SceneError::of(SceneErrorKind::SyncPolicy)));
  }
  log_message(LogLevel::Info, "deploy policy ok");
  return {};
}

Status sync_policy(bool incremental, CompileContext context) {
  if (incremental && framework_status() != 0) return deploy_incrementally(context);
  return deploy_in_full();
}

Status commit_policy(const std::string& scene_path, const Policy& policy, std::uint32_t sync) {
  if (auto unsafe = find_unsafe_policy_text(policy)) {
    return std::unexpected(Error::text("refusing to commit the scene: " + *unsafe));
  }
  auto json = serialize_policy(policy);
  if (!json)
    return std::unexpected(std::move(json.error()).context("failed to serialize json data"));
  remove_stale_temporaries(scene_path);
  remove_stale_temporaries(paths::kPolicyText);
  auto scene_file = StagedFile::stage(scene_path, *json);
  if (!scene_file)
    return std::unexpected(std::move(scene_file.error()).context("failed to save json data"));
  auto policy_file = stage_policy_text(paths::kPolicyText, build_context(policy));
  if (!policy_file)
    return std::unexpected(std::move(policy_file.error()).context("failed to save policy data"));
  if (auto placed = scene_file->put_in_place(); !placed)
    return std::unexpected(std::move(placed.error()).context("failed to save json data"));
  if (auto placed = policy_file->put_in_place(); !placed)
    return std::unexpected(std::move(placed.error()).context("failed to save policy data"));
  if (auto merged = merge_plugin_policy(policy.scene); !merged) return merged;

  bool incremental = false;
  if (sync == 1) return {};
  if (sync != 2 && path_exists(paths::kPolicyText) && path_exists(paths::kBasePolicy)) {
    incremental = framework_status() != 0;
  }
  if (auto deployed = sync_policy(incremental, build_context(policy)); !deployed) {
    return std::unexpected(std::move(deployed.error()).context("failed to sync policy"));
  }
  return {};
}

}  // namespace trelis
