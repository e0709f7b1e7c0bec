// The scene document as a generic JSON value, and the box-list query over it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/policy.hpp"
#include "error/error.hpp"

namespace trelis {

// Any JSON value (object, array, string, number, boolean, null), held opaquely.
class PolicyValue {
 public:
  PolicyValue(PolicyValue&&) noexcept;
  PolicyValue& operator=(PolicyValue&&) noexcept;
  ~PolicyValue();

 private:
  struct Impl;
  explicit PolicyValue(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;

  friend Result<PolicyValue> parse_policy_value(std::string_view json);
  friend std::optional<std::vector<BoxItem>> select_box_list(const PolicyValue& document);
};

// Parses exactly one JSON value (nesting limited). Fails with a JSON error whose text ends with
// its line and column.
[[nodiscard]] Result<PolicyValue> parse_policy_value(std::string_view json);

// Reads and parses the file at `path`. Contexts: "failed to read plugin policy json from file
// <path>" on the I/O error, "when deserializing loaded json bytes to policy value" on the JSON
// error.
[[nodiscard]] Result<PolicyValue> load_policy_value(const std::string& path);

// Evaluates $.modules.boxctl.variables[?@.name == "box_list"].value.value with RFC 9535
// semantics and converts the first match's elements to boxes: an element is an object with the
// keys "username", "box" and "hide" (other keys ignored, none repeated) or an array of those
// three values in order; other elements are skipped. None when nothing matches or the first
// match is not an array.
std::optional<std::vector<BoxItem>> select_box_list(const PolicyValue& document);

}  // namespace trelis
