// Reading and writing the scene policy document (JSON).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/document_place.hpp"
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

// A key of a record (the document, a module, a rule, a variable, an item of a tagged list) that
// names none of its fields: the reader ignores it.
struct UnknownKey {
  std::string key;
  std::size_t consumed = 0;  // the bytes read up to the key's end, its closing quote
  bool operator==(const UnknownKey&) const = default;
};

// parse_policy that also appends to `unknown_keys` the keys it ignores, in document order, those
// read before a failure included. Accepts and fails exactly as parse_policy.
[[nodiscard]] Result<Policy> parse_policy(std::string_view json,
                                          std::vector<UnknownKey>& unknown_keys);

// For each of `places`, where the document `json` holds it: the bytes read up to the end of that
// value or key, as reading errors count positions (the closing quote of a string or key, the
// opening bracket of an array or object, the last byte of any other value). When a map repeats a
// key, its last member counts, as it does in the records read. None for a place the document
// does not hold, and for every place when the document cannot be read as JSON. Never fails.
[[nodiscard]] std::vector<std::optional<std::size_t>> positions_in(
    std::string_view json, const std::vector<DocumentPlace>& places);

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
