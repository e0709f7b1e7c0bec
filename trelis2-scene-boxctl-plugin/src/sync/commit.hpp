// The commit pipeline: save the document, compile it, merge plug-in policies, deploy.
#pragma once

#include <cstdint>
#include <string>

#include "error/error.hpp"
#include "io/file_io.hpp"
#include "policy/compiler.hpp"
#include "policy/policy.hpp"

namespace trelis {

// Refuses a document holding text that would break the policy text; then saves it to
// `scene_path` and writes its policy text, merges the scene's plug-in policies and deploys
// according to `sync` (1 save only, 2 full, anything else automatic). Both files are staged
// before either is replaced, so a failure to write them ("failed to save json data", "failed to
// save policy data": a full disk, a read-only file system) leaves both as they were; a process
// killed part way leaves each file whole, old or new. Fails at the first failing step with that
// step's chain; what was written before stays written. The caller holds the scene lock: the
// commit first removes the temporary files that killed writers left beside the two files.
Status commit_policy(const std::string& scene_path, const Policy& policy, std::uint32_t sync);

// Deploys `context`: incrementally (dynamic variables, changed sections, one deployPolicy) when
// `incremental` is requested and the framework is active, else in full (deployPolicy when the
// framework is active, compileInitPolicy when not).
Status sync_policy(bool incremental, CompileContext context);

// The policy text of `context` staged beside `path` (not yet in place), written piece by piece
// without joining it in memory first. On error nothing is left behind.
Result<StagedFile> stage_policy_text(const std::string& path, const CompileContext& context);

// Calls deployPolicy: logs "deploy policy ok", or logs "deploy policy ret:<R>" and fails with
// SyncPolicy.
Status deploy_policy();

}  // namespace trelis
