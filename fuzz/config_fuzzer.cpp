// The program's configuration reader on any bytes: an accepted file saves and reloads to the
// same flags, and saving those again gives the same bytes.
#include "cmd/config.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using trelis::fuzz::check;
  auto config = trelis::tool::parse_config(trelis::fuzz::text_of(data, size));
  if (!config) return 0;
  auto saved = trelis::tool::serialize_config(*config);
  check(saved.has_value(), "an accepted configuration cannot be saved");
  auto reloaded = trelis::tool::parse_config(*saved);
  check(reloaded.has_value() && *reloaded == *config, "a saved configuration reloads differently");
  auto saved_again = trelis::tool::serialize_config(*reloaded);
  check(saved_again.has_value() && *saved_again == *saved, "saving a reload changes the bytes");
  return 0;
}
