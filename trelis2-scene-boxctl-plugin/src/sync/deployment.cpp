/*
 * Carries out a deployment through the C interpreter library: nothing, incremental updates, a full
 * deployPolicy, or compileInitPolicy for the next start. choose_deployment picks the mode from the
 * sync mode, the presence of the policy files and the framework state, and deploy dispatches on
 * the result. When a failure reporter is given, each failed call records its name and return code
 * there before an error is returned.
 */
#include "sync/deployment.hpp"

#include <string>

#include "log/syslog_writer.hpp"
#include "sync/interpreter_api.h"
#include "text/quoting.hpp"

namespace trelis {
namespace {

// Strings handed to the interpreter library are C strings: a NUL inside cannot be passed.
[[nodiscard]] Status refuse_nul(const std::string& scene, const std::string& name) {
  // The scene is checked before the name, and the error quotes whichever of the two holds the NUL
  // first.
  for (const std::string* text : {&scene, &name}) {
    // A C string stops at its first NUL, so the library would otherwise see a silently shortened
    // name.
    if (text->find('\0') != std::string::npos) {
      return std::unexpected(
          Error::text("name " + debug_quoted(*text) + " holds a NUL byte and cannot be deployed"));
    }
  }
  return {};
}

// Notes in `failed` (when not null) that `call` returned `code`.
void note(FailedCall* failed, const char* call, int code) {
  if (failed != nullptr) *failed = {call, code};
}

[[nodiscard]] Status deploy_incrementally(const ChangeLists& changes, FailedCall* failed) {
  // Dynamic variable updates go first, one call each, with the flag passed as 1 or 0. A failure
  // stops the loop, and the updates already sent stay applied.
  for (const auto& update : changes.dynamic_updates) {
    if (auto ok = refuse_nul(update.scene, update.name); !ok) return ok;
    int r = modifyDynamicVariable(update.scene.c_str(), update.name.c_str(), update.value ? 1 : 0);
    if (r != 0) {
      note(failed, "modifyDynamicVariable", r);
      return std::unexpected(Error::text("failed to save dynamic variable value: " +
                                         update.debug() + ", ret=" + std::to_string(r)));
    }
  }
  // Without section updates nothing needs compiling, so deployPolicy is not called at all.
  if (changes.section_updates.empty()) return {};
  for (const auto& update : changes.section_updates) {
    if (auto ok = refuse_nul(update.scene, update.name); !ok) return ok;
    int r = compileSectionPolicy(update.scene.c_str(), update.name.c_str());
    if (r != 0) {
      note(failed, "compileSectionPolicy", r);
      return std::unexpected(Error::text("failed to compile section policy: " + update.debug() +
                                         ", ret=" + std::to_string(r)));
    }
  }
  // A single deployPolicy sends all compiled sections at once, and only after every compile has
  // succeeded.
  if (int r = deployPolicy(); r != 0) {
    note(failed, "deployPolicy", r);
    return std::unexpected(
        Error::text("failed to send compiled section policy, ret=" + std::to_string(r)));
  }
  return {};
}

[[nodiscard]] Status deploy_in_full(FailedCall* failed) {
  if (int r = deployPolicy(); r != 0) {
    note(failed, "deployPolicy", r);
    log_message(LogLevel::Info, "deploy policy ret:" + std::to_string(r));
    return std::unexpected(Error::scene(SceneError::of(SceneErrorKind::SyncPolicy)));
  }
  log_message(LogLevel::Info, "deploy policy ok");
  return {};
}

[[nodiscard]] Status compile_for_next_start(InitCompileFailure report, FailedCall* failed) {
  if (int r = compileInitPolicy(); r != 0) {
    note(failed, "compileInitPolicy", r);
    std::string line = "init policy compile policy failed ret:" + std::to_string(r);
    // The plain text form carries the return code in the error itself. The other form logs it and
    // returns only the error kind.
    if (report == InitCompileFailure::PlainText) return std::unexpected(Error::text(line));
    log_message(LogLevel::Info, line);
    return std::unexpected(Error::scene(SceneError::of(SceneErrorKind::CompileInitPolicy)));
  }
  log_message(LogLevel::Info, "only compile policy");
  return {};
}

}  // namespace

Deployment choose_deployment(std::uint32_t sync, bool policy_files_present, bool framework_active) {
  // Save-only takes priority over everything else, so the files and the framework are not
  // consulted.
  if (sync == kSyncSaveOnly) return Deployment::None;
  // An inactive framework always means compile only, even when sync is full.
  if (!framework_active) return Deployment::CompileOnly;
  // For example, sync 0 with a missing policy file and an active framework gives Full; with both
  // files present it gives Incremental.
  if (sync == kSyncFull || !policy_files_present) return Deployment::Full;
  return Deployment::Incremental;
}

Status deploy(Deployment deployment, const ChangeLists& changes, InitCompileFailure report,
              FailedCall* failed) {
  switch (deployment) {
    case Deployment::None:
      return {};
    case Deployment::Incremental:
      return deploy_incrementally(changes, failed);
    case Deployment::Full:
      return deploy_in_full(failed);
    case Deployment::CompileOnly:
      return compile_for_next_start(report, failed);
  }
  // Reached only for a Deployment value outside the named cases, and treated as nothing to do.
  return {};
}

}  // namespace trelis
