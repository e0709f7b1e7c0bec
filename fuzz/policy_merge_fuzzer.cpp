// The program's merge of two scene documents. The input holds both documents, separated by the
// first NUL byte (a NUL is never valid JSON). When both load, the merged document saves and
// reloads unchanged, and laying the same document over it once more changes nothing.
#include <cstring>
#include <string>

#include "cmd/breadcrumb.hpp"
#include "cmd/merge_rules.hpp"
#include "document/policy_json.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using trelis::fuzz::check;
  std::string_view input = trelis::fuzz::text_of(data, size);
  std::size_t split = input.find('\0');
  if (split == std::string_view::npos) return 0;
  auto base = trelis::parse_policy(input.substr(0, split));
  auto layer = trelis::parse_policy(input.substr(split + 1));
  if (!base || !layer) return 0;

  trelis::tool::Breadcrumb breadcrumb([](const std::string&) {});
  trelis::tool::merge_policy(*base, *layer, breadcrumb);
  auto saved = trelis::serialize_policy(*base);
  check(saved.has_value(), "a merged document cannot be saved");
  auto reloaded = trelis::parse_policy(*saved);
  check(reloaded.has_value(), "a saved merged document does not load again");

  trelis::tool::merge_policy(*reloaded, *layer, breadcrumb);
  auto saved_again = trelis::serialize_policy(*reloaded);
  check(saved_again.has_value() && *saved_again == *saved,
        "laying the same document over the merge once more changed it");
  return 0;
}
