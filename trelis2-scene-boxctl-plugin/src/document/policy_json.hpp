// Reading and writing the scene policy document (JSON).
#pragma once

#include <string>
#include <string_view>

#include "document/policy.hpp"
#include "error/error.hpp"
#include "io/output_buffer.hpp"

namespace trelis {

// Parses exactly one JSON document of the shape Policy (strict types, required fields, duplicate
// keys refused, unknown keys ignored, nesting limited). Fails with a JSON error whose text ends
// with its line and column.
[[nodiscard]] Result<Policy> parse_policy(std::string_view json);

// The same for a text followed by kJsonPadding NUL bytes (which are not part of it), read where
// it lies, without a copy.
[[nodiscard]] Result<Policy> parse_policy_padded(std::string_view padded);

// Writes the document to `out` as two-blank pretty JSON in the fixed member order, no final
// newline. Fails with a JSON error when a string is not valid UTF-8 (what was written before
// stays in `out`).
[[nodiscard]] Status write_policy_json(const Policy& policy, OutputBuffer& out);

// The same text as one string.
[[nodiscard]] Result<std::string> serialize_policy(const Policy& policy);

// Reads and parses the document at `path`. Contexts: "failed to read plugin policy json from
// file <path>" on the I/O error, "when deserializing loaded json bytes to policy" on the JSON
// error.
[[nodiscard]] Result<Policy> load_policy(const std::string& path);

}  // namespace trelis
