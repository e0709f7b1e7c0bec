// The commit pipeline: save the document, compile it, merge plug-in policies, deploy.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/compile_context.hpp"
#include "document/policy.hpp"
#include "error/error.hpp"
#include "io/temporary_file.hpp"

namespace trelis {

// Refuses a document holding text that would break the policy text; then saves it to
// `scene_path` and writes its policy text (each straight into its staged file), merges the
// scene's plug-in policies and deploys as choose_deployment decides for `sync` (1 save only, 2
// full, anything else automatic), reading the framework status once. Both files are staged before
// either is replaced, so a failure to write them ("failed to save json data", "failed to save
// policy data": a full disk, a read-only file system) leaves both as they were; a process killed
// part way leaves each file whole, old or new. Fails at the first failing step with that step's
// chain, a deployment failure under "failed to sync policy"; what was written before stays
// written. The caller holds the scene lock: the commit first removes the temporary files that
// killed writers left beside the two files.
[[nodiscard]] Status commit_policy(const std::string& scene_path, const Policy& policy,
                                   std::uint32_t sync);

// A temporary file for `path` (resolve_write_target), after removing the stale temporary files
// beside the file it replaces. Only the holder of the lock of every writer of `path` may call it.
[[nodiscard]] Result<TemporaryFile> fresh_temporary(const std::string& path);

// The policy text of `context` written and finished in a temporary file for `path` (not yet in
// place; see fresh_temporary). On error nothing is left behind.
[[nodiscard]] Result<TemporaryFile> stage_policy_text(const std::string& path,
                                                      const CompileContext& context);

}  // namespace trelis
