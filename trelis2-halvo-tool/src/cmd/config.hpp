// The program's configuration file: its record, its JSON form, and reading it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace trelis::tool {

// What the help says of each flag, given to `config get` or `config set`.
inline constexpr const char* kInitializedText = "设置策略是否初始化过";
inline constexpr const char* kSyncTrelisUtilsText =
    "是否需要在下次开机时同步trelis-utils的默认策略";
inline constexpr const char* kBoxEnabledText = "记录box状态是否已开启";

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

// Reads the configuration file at `path`. Contexts: "failed to load config from file" on the
// I/O error, "falied to deserialize config data" on the JSON error, each naming `path` as its
// path field (Error::names).
[[nodiscard]] Result<Config> load_config(const std::string& path);

}  // namespace trelis::tool
