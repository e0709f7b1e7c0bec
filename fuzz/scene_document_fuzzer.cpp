// The scene document reader on any bytes: an accepted document saves and reloads to the same
// document, and saving that again gives the same bytes; the reading that collects the ignored
// keys accepts and refuses the same bytes, and finds each key inside the text.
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
  const auto text = trelis::fuzz::text_of(data, size);
  auto policy = trelis::parse_policy(text);
  std::vector<trelis::UnknownKey> unknown_keys;
  auto collected = trelis::parse_policy(text, unknown_keys);
  check(collected.has_value() == policy.has_value(),
        "collecting the ignored keys changes the outcome");
  for (const trelis::UnknownKey& key : unknown_keys) {
    check(
        key.consumed > key.key.size() + 1 && key.consumed <= size && data[key.consumed - 1] == '"',
        "an ignored key's position is not its closing quote");
  }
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
