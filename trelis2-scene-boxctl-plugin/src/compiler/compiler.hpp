// The policy text compiler: a scene document to the text of the framework's policy language, with
// the change lists an incremental deployment needs. Also the face of compiler/ for the
// administration program: what is wrong with a document as the source of its policy text, and how
// those findings name a module.
#pragma once

#include <string>
#include <vector>

#include "compiler/compile_context.hpp"
#include "compiler/module_place.hpp"
#include "compiler/policy_text_findings.hpp"
#include "document/policy.hpp"
#include "io/output_buffer.hpp"

namespace trelis {

// The context of one compilation of `policy`: whether the box module is on, and the change lists,
// from a walk over the modules' change flags (a module before the modules nested in it). Pure;
// never fails.
[[nodiscard]] CompileContext build_context(const Policy& policy);

// Writes the policy text of the context's document to `out`, in two walks over its modules (the
// declarations, then the rule elements), every module in document order with a nested module
// before its parent: "#@NAMESPACE\n", the declarations joined with "\n", "\n#@RULES\n", the rule
// elements joined with "\n". Never fails. Text that would break the line structure is copied
// unchanged: callers refuse it first with find_unsafe_policy_text.
void write_text(const CompileContext& context, OutputBuffer& out);

// The same text as one string.
[[nodiscard]] std::string render_text(const CompileContext& context);

// The elements of the two parts of the text, one string each.
struct TextElements {
  std::vector<std::string> declarations;
  std::vector<std::string> rule_lines;
};
[[nodiscard]] TextElements text_elements(const CompileContext& context);

}  // namespace trelis
