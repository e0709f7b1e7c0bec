#include "sync/policy_text.hpp"

#include "compiler/compiler.hpp"
#include "compiler/unsafe_policy_text.hpp"
#include "document/scene_paths.hpp"
#include "io/comparing_output.hpp"
#include "io/file_io.hpp"

namespace trelis {

std::optional<std::string> policy_text_problem(const Policy& policy) {
  return find_unsafe_policy_text(policy);
}

PolicyTextState policy_text_state(const Policy* compiled) {
  auto text = read_file(paths::kPolicyText);
  if (!text) {
    return path_absent(paths::kPolicyText) ? PolicyTextState::Missing : PolicyTextState::Unknown;
  }
  if (compiled == nullptr) return PolicyTextState::Unknown;
  ComparingOutput comparison(*text);
  write_text(build_context(*compiled), comparison);
  return comparison.equal() ? PolicyTextState::Current : PolicyTextState::Stale;
}

}  // namespace trelis
