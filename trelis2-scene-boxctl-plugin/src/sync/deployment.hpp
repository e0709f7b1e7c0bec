// How a compiled scene is brought into force: the choice between an incremental deployment, a
// full one, compiling only for the next start or nothing, and carrying it out through the
// interpreter library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "compiler/compile_context.hpp"
#include "error/error.hpp"
#include "journal/entry.hpp"  // Deployment and SyncMode, which the journal records

namespace trelis {

// The deployment for the `sync` mode (SyncMode), whether both policy files (the policy text and
// the base policy) exist, and whether the framework is active: nothing for kSyncSaveOnly; compile
// only while the framework is not active; otherwise in full for kSyncFull or a missing policy
// file, else incrementally.
[[nodiscard]] Deployment choose_deployment(std::uint32_t sync, bool policy_files_present,
                                           bool framework_active);

// The interpreter or plug-in manager call that failed ("deployPolicy", "dlopen"), and what it
// returned when it returns a number.
struct FailedCall {
  std::string call;
  std::optional<std::int64_t> code;
};

// How a failed compileInitPolicy is reported: the commit fails with a plain text error, the
// program logs the result and fails with CompileInitPolicy.
enum class InitCompileFailure { PlainText, LoggedKind };

// Carries out `deployment` with the interpreter library (`changes` for an incremental one).
// Logs "deploy policy ok" / "deploy policy ret:<R>" (then fails with SyncPolicy) around
// deployPolicy of a full deployment and "only compile policy" after a compile; fails at the first
// nonzero result with the plain text errors of an incremental deployment ("failed to save
// dynamic variable value: ...", "failed to compile section policy: ...", "failed to send
// compiled section policy, ret=<R>"), or the init compile failure as `report` says. The call
// that failed is set in `failed` (when not null).
[[nodiscard]] Status deploy(Deployment deployment, const ChangeLists& changes,
                            InitCompileFailure report, FailedCall* failed = nullptr);

}  // namespace trelis
