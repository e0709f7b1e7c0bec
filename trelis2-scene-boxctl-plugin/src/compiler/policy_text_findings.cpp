#include "compiler/policy_text_findings.hpp"

#include <set>

#include "compiler/compiler.hpp"
#include "compiler/path_names.hpp"
#include "compiler/unsafe_policy_text.hpp"
#include "io/output_buffer.hpp"

namespace trelis {
namespace {

// An output that drops what is written to it.
class DiscardingOutput final : public OutputBuffer {
 public:
  DiscardingOutput() : OutputBuffer(kCapacity) {}

 private:
  static constexpr std::size_t kCapacity = 64 * 1024;
  void drain(std::string_view) override {}
};

}  // namespace

std::vector<DocumentFinding> policy_text_findings(const Policy& policy) {
  std::vector<DocumentFinding> findings = find_all_unsafe_policy_text(policy);
  if (findings.empty()) {
    DiscardingOutput nowhere;
    write_text(build_context(policy), nowhere);
  }
  // A name that holds unsafe text is reported once, for that.
  std::set<DocumentPlace> unsafe;
  for (const DocumentFinding& finding : findings) unsafe.insert(finding.place);
  for (DocumentFinding& name : find_invalid_path_names(policy)) {
    if (!unsafe.contains(name.place)) findings.push_back(std::move(name));
  }
  return findings;
}

}  // namespace trelis
