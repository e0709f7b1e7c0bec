// The program's configuration file: its record and its JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace trelis::tool {

// The flags of "/etc/trelis-scene/config.json"; an absent field is "not set".
struct Config {
  std::optional<std::uint32_t> version;
  std::optional<bool> initialized;
  std::optional<bool> sync_trelis_utils;
  std::optional<bool> box_enabled;
  bool operator==(const Config&) const = default;
};

// Parses one JSON object of the shape Config: every field may be absent or null, unknown keys
// are ignored, a repeated key, a wrong type, a version outside 0..4294967295 or anything after
// the object fails with a JSON error ending in its line and column.
[[nodiscard]] Result<Config> parse_config(std::string_view json);

// The four members in field order, two-blank pretty JSON, null for a field that is not set, no
// final newline. Fails with a JSON error only if the writer refuses a value.
[[nodiscard]] Result<std::string> serialize_config(const Config& config);

}  // namespace trelis::tool
