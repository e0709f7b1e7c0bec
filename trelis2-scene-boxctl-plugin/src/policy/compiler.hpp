// The policy text compiler: a scene document to the text of the framework's policy language, with
// the change lists an incremental deployment needs.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "policy/compile_context.hpp"
#include "policy/policy.hpp"

namespace trelis {

// Walks every module of `policy` in document order (a nested module before its parent) and
// returns the filled context. Pure; never fails. Text that would break the line structure is
// copied unchanged: callers refuse it first with find_unsafe_policy_text.
[[nodiscard]] CompileContext build_context(const Policy& policy);

// "#@NAMESPACE\n", the declarations joined with "\n", "\n#@RULES\n", the rule elements joined with
// "\n". Never fails.
[[nodiscard]] std::string render_text(CompileContext&& context);

// The same text as render_text, handed to `out` piece by piece in order, for writing it without
// holding a second copy. Never fails.
void write_text(const CompileContext& context, const std::function<void(std::string_view)>& out);

}  // namespace trelis
