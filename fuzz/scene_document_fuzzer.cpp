// The scene document reader on any bytes: an accepted document saves and reloads to the same
// document, and saving that again gives the same bytes.
#include <vector>

#include "document/policy_json.hpp"
#include "fuzz_check.hpp"

namespace {

// The change flags are read but never written: clear them before comparing with a reload.
void clear_change_flags(std::vector<trelis::NamedModule>& modules) {
  for (trelis::NamedModule& entry : modules) {
    entry.module.section_changed = false;
    entry.module.enable_dyn_changed = false;
    clear_change_flags(entry.module.modules);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using trelis::fuzz::check;
  auto policy = trelis::parse_policy(trelis::fuzz::text_of(data, size));
  if (!policy) return 0;
  auto saved = trelis::serialize_policy(*policy);
  check(saved.has_value(), "an accepted document cannot be saved");
  auto reloaded = trelis::parse_policy(*saved);
  check(reloaded.has_value(), "a saved document does not load again");
  clear_change_flags(policy->modules);
  check(*reloaded == *policy, "a saved and reloaded document differs from the one saved");
  auto saved_again = trelis::serialize_policy(*reloaded);
  check(saved_again.has_value() && *saved_again == *saved, "saving a reload changes the bytes");
  return 0;
}
