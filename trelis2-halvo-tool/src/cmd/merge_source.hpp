// Reading one scene policy document of a merge: the base, or a document to lay over it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "document/document.hpp"
#include "error/error.hpp"

namespace trelis::tool {

// Reads one document of a merge, a regular file (read_regular_file: a FIFO or a device is refused
// without being waited on). Fails with the I/O error or the refusal alone, or with the contexts
// "failed to load base_on policy from <path>" (naming `path` as its path field) and "failed to
// deserialize policy" in front of the JSON error.
[[nodiscard]] Result<Policy> load_merge_source(const std::string& path);

// load_merge_source, and for each key that the reader ignores the line that merge warns with:
// "merge: <path>: unknown key "KEY" (line L, column C); nothing of it was merged", its control
// characters escaped, appended to `unknown`.
[[nodiscard]] Result<Policy> load_merge_source(const std::string& path,
                                               std::vector<std::string>& unknown);

}  // namespace trelis::tool
