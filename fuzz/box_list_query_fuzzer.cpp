// The generic value reader and the box-list query on any bytes.
#include "document/policy_value.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto value = trelis::parse_policy_value(trelis::fuzz::text_of(data, size));
  if (!value) return 0;
  auto boxes = trelis::select_box_list(*value);
  if (boxes) {
    for (const trelis::BoxItem& box : *boxes) (void)box.debug();
  }
  return 0;
}
