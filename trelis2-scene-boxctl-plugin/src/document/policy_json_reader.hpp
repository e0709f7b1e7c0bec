// What the scene document's reader files share: the flat tree of values and the converter.
//
// The tree holds the document's values as the SAX handler read them (policy_json_reader.cpp);
// the converter turns it into the records. Only the reader's files include this header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/policy.hpp"
#include "document/policy_json.hpp"
#include "error/error.hpp"

namespace trelis::policy_reading {

enum class NodeKind : std::uint8_t {
  Null,
  False,
  True,
  Int,
  BigUint,
  Double,
  String,
  Array,
  Object,
  Key,  // an object member's key; its value is the next node
};

// One value of the document (or one key), stored in document order: a container before its
// contents, a key before its value.
struct Node {
  union {
    const char* text;  // String, Key
    std::int64_t i;    // Int
    std::uint64_t u;   // BigUint: above the int64 range
    double d;          // Double
  } value{};
  std::uint32_t size = 0;  // String, Key: the length; containers: bytes read after the closing
                           // bracket
  std::uint32_t end = 0;   // index one past this node and its contents
  std::uint32_t pos = 0;   // bytes read after a scalar or key; after a container's opening bracket
  NodeKind kind = NodeKind::Null;
};

using Tree = std::vector<Node>;

// Reads the JSON text of `padded` (followed by kJsonPadding NUL bytes) into `tree`; the texts of
// strings and keys point into `padded`, or into `unescaped` for those with escapes. Fails with
// the JSON error of the first problem, or with the I/O error ENOMEM when memory runs out.
[[nodiscard]] Status read_tree(std::string_view padded, Tree& tree,
                               std::deque<std::string>& unescaped);

// The fields of one record: their keys and which are required, in the order of `Field`.
template <class Field, std::size_t N>
struct FieldTable {
  std::array<std::string_view, N> names;
  std::array<bool, N> required;
};

// Which fields of one object were seen.
template <class Field, std::size_t N>
class FieldSet {
 public:
  explicit FieldSet(const FieldTable<Field, N>& table) : table_(table) {}

  // The field named `key`, or none for a key that is not a field.
  std::optional<Field> find(std::string_view key) const {
    for (std::size_t i = 0; i < N; ++i) {
      if (table_.names[i] == key) return static_cast<Field>(i);
    }
    return std::nullopt;
  }
  // Marks `field` as seen; false if it was seen before.
  bool mark(Field field) { return !std::exchange(seen_[static_cast<std::size_t>(field)], true); }
  // The first required field, in declared order, that was not seen.
  std::optional<std::string_view> missing() const {
    for (std::size_t i = 0; i < N; ++i) {
      if (table_.required[i] && !seen_[i]) return table_.names[i];
    }
    return std::nullopt;
  }

 private:
  const FieldTable<Field, N>& table_;
  std::array<bool, N> seen_{};
};

// Stores a read value in `target`, or passes its error on.
template <class T>
[[nodiscard]] Status assign(T& target, Result<T> value) {
  if (!value) return std::unexpected(std::move(value.error()));
  target = std::move(*value);
  return {};
}

// Converts the tree into the records. Every failure is a JSON error with its position. The
// scalar values are read in policy_json_reader_values.cpp, the document, its modules and rules in
// policy_json_reader_modules.cpp, the variables and their kinds in
// policy_json_reader_variables.cpp.
class Converter {
 public:
  // When `unknown_keys` is given, the keys that name no field are appended to it.
  Converter(std::string_view text, const Tree& tree,
            std::vector<UnknownKey>* unknown_keys = nullptr)
      : text_(text), tree_(tree), unknown_keys_(unknown_keys) {}

  // The document whose object is the node at `at`. Fails with the JSON error of the first field
  // that is missing, repeated or not of its type.
  [[nodiscard]] Result<Policy> policy(std::uint32_t at) const;

 private:
  using Index = std::uint32_t;

  const Node& node(Index at) const { return tree_[at]; }
  std::string_view text_of(Index at) const { return {node(at).value.text, node(at).size}; }

  // Calls `each(element)` for the elements of an array, in order, until one fails.
  template <class F>
  [[nodiscard]] Status for_each_element(Index at, F each) const {
    for (Index child = at + 1; child < node(at).end; child = node(child).end) {
      if (auto done = each(child); !done) return done;
    }
    return {};
  }

  // Calls `each(key, value)` for the members of an object, in order, until one fails.
  template <class F>
  [[nodiscard]] Status for_each_member(Index at, F each) const {
    for (Index key = at + 1; key < node(at).end; key = node(key + 1).end) {
      if (auto done = each(key, key + 1); !done) return done;
    }
    return {};
  }

  std::size_t element_count(Index at) const {
    std::size_t count = 0;
    for (Index child = at + 1; child < node(at).end; child = node(child).end) ++count;
    return count;
  }

  // A reading error: `message` with its control characters escaped (it may quote the document's
  // text), followed by the position of `pos`.
  Error error_at(std::size_t pos, std::string_view message) const;
  std::string unexpected_text(Index at) const;
  Error invalid_type(Index at, std::string_view expected) const;
  [[nodiscard]] Status expect(Index at, NodeKind kind, std::string_view expected) const;

  // Reads the fields of the object at `at`: `read(field, value)` for each member that is a
  // field, noting the others; refuses duplicates and, at the end, missing required fields.
  template <class Field, std::size_t N, class F>
  [[nodiscard]] Status read_fields(Index at, std::string_view expected,
                                   const FieldTable<Field, N>& table, F read) const {
    if (auto is_object = expect(at, NodeKind::Object, expected); !is_object) return is_object;
    FieldSet<Field, N> fields(table);
    auto members = for_each_member(at, [&](Index key, Index value) -> Status {
      auto field = fields.find(text_of(key));
      if (!field) {
        if (unknown_keys_) unknown_keys_->push_back({std::string(text_of(key)), node(key).pos});
        return {};
      }
      if (!fields.mark(*field)) {
        return std::unexpected(
            error_at(node(key).pos, "duplicate field `" + std::string(text_of(key)) + "`"));
      }
      return read(*field, value);
    });
    if (!members) return members;
    if (auto missing = fields.missing()) {
      return std::unexpected(
          error_at(node(at).size, "missing field `" + std::string(*missing) + "`"));
    }
    return {};
  }

  [[nodiscard]] Result<std::string> string(Index at) const;
  [[nodiscard]] Result<std::optional<std::string>> optional_string(Index at) const;
  [[nodiscard]] Result<bool> boolean(Index at) const;
  // An integer in [min, max]; `expected` names the type in errors.
  [[nodiscard]] Result<std::int64_t> integer(Index at, std::int64_t min, std::int64_t max,
                                             std::string_view expected) const;
  Result<std::int32_t> int32(Index at) const;
  Result<std::uint32_t> uint32(Index at) const;

  template <class T, class F>
  [[nodiscard]] Result<std::vector<T>> list(Index at, F element) const {
    if (auto is_array = expect(at, NodeKind::Array, "a sequence"); !is_array) {
      return std::unexpected(std::move(is_array.error()));
    }
    std::vector<T> out;
    out.reserve(element_count(at));
    auto read = for_each_element(at, [&](Index child) -> Status {
      auto value = (this->*element)(child);
      if (!value) return std::unexpected(std::move(value.error()));
      out.push_back(std::move(*value));
      return {};
    });
    if (!read) return std::unexpected(std::move(read.error()));
    return out;
  }

  [[nodiscard]] Result<Interactive> interactive(Index at) const;
  [[nodiscard]] Result<std::vector<NamedModule>> module_map(Index at) const;
  [[nodiscard]] Result<Module> module(Index at) const;
  [[nodiscard]] Result<PolicyRule> rule(Index at) const;
  [[nodiscard]] Result<Variable> variable(Index at) const;
  [[nodiscard]] Result<VariableTypes> variable_value(Index at) const;
  std::optional<VariableTypes> tagged_value(Index at) const;
  [[nodiscard]] Result<Pvid> pvid(Index at) const;
  [[nodiscard]] Result<Netcard> netcard(Index at) const;
  [[nodiscard]] Result<NetcardType> netcard_type(Index at) const;
  [[nodiscard]] Result<BoxItem> box_item(Index at) const;

  std::string_view text_;
  const Tree& tree_;
  std::vector<UnknownKey>* unknown_keys_;
};

}  // namespace trelis::policy_reading
