#include "sync/policy_text.hpp"

#include "compiler/compiler.hpp"
#include "compiler/func_substitution.hpp"
#include "document/scene_paths.hpp"
#include "io/comparing_output.hpp"
#include "io/file_io.hpp"

namespace trelis {

PolicyTextState policy_text_state(const Policy* compiled) {
  auto text = read_regular_file(paths::kPolicyText);
  if (!text) {
    return path_absent(paths::kPolicyText) ? PolicyTextState::Missing : PolicyTextState::Unknown;
  }
  if (compiled == nullptr) return PolicyTextState::Unknown;
  // Nothing compiles a document whose substitution would be too large: its text is not there.
  if (!substitution_fits(*compiled)) return PolicyTextState::Stale;
  ComparingOutput comparison(*text);
  write_text(build_context(*compiled), comparison);
  return comparison.equal() ? PolicyTextState::Current : PolicyTextState::Stale;
}

}  // namespace trelis
