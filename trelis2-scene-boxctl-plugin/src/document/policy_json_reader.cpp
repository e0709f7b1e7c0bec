// Reading the scene document: the entry points and the SAX handler that builds the flat tree.
//
// RapidJSON's SAX reader (iterative, so the parser itself never recurses) feeds a flat tree of
// the document's values, each with the stream position it was read at; the records are then
// converted from that tree (policy_json_reader_*.cpp). The text is read where it lies: a string
// without escapes is a view into it, only the few with escapes are kept decoded beside the tree.
// Positions in errors are counted in bytes read: a scalar points at its last byte, an array or
// object at its opening bracket, a missing field at the object's closing brace, a duplicate field
// at its key.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>

#include "document/json_format.hpp"
#include "document/json_reading.hpp"
#include "document/policy_json.hpp"
#include "document/policy_json_reader.hpp"
#include "io/huge_pages.hpp"

namespace trelis {
namespace {

using policy_reading::Node;
using policy_reading::NodeKind;
using policy_reading::Tree;

// SAX handler that appends the parsed values to a Tree.
class TreeBuilder {
 public:
  TreeBuilder(std::string_view text, json_reading::PaddedStream& stream, Tree& tree,
              std::deque<std::string>& unescaped)
      : text_(text), stream_(stream), tree_(tree), unescaped_(unescaped), checks_(text) {}

  const json_reading::Checks& checks() const { return checks_; }

  bool Null() { return scalar(NodeKind::Null); }
  bool Bool(bool b) { return scalar(b ? NodeKind::True : NodeKind::False); }
  bool Int(int i) { return integer(i); }
  bool Uint(unsigned u) { return integer(u); }
  bool Int64(std::int64_t i) { return integer(i); }
  bool Uint64(std::uint64_t u) {
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return integer(static_cast<std::int64_t>(u));
    }
    add(NodeKind::BigUint).value.u = u;
    return true;
  }
  bool Double(double d) {
    add(NodeKind::Double).value.d = d;
    return true;
  }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }  // not requested
  bool String(const char* s, rapidjson::SizeType length, bool) {
    return text(NodeKind::String, s, length);
  }
  bool Key(const char* s, rapidjson::SizeType length, bool) {
    return text(NodeKind::Key, s, length);
  }
  bool StartObject() { return open(NodeKind::Object); }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool StartArray() { return open(NodeKind::Array); }
  bool EndArray(rapidjson::SizeType) { return close(); }

 private:
  std::uint32_t consumed() const { return static_cast<std::uint32_t>(stream_.Tell()); }

  Node& add(NodeKind kind) {
    Node& node = tree_.emplace_back();
    node.kind = kind;
    node.end = static_cast<std::uint32_t>(tree_.size());
    node.pos = consumed();
    return node;
  }
  bool scalar(NodeKind kind) {
    add(kind);
    return true;
  }
  bool integer(std::int64_t i) {
    add(NodeKind::Int).value.i = i;
    return true;
  }
  // The reader hands over a decoded copy; without escapes it equals the text just read, which
  // the node then points into.
  bool text(NodeKind kind, const char* decoded, rapidjson::SizeType length) {
    if (!checks_.check_string({decoded, length}, stream_.Tell())) return false;
    const char* raw = text_.data() + stream_.Tell() - 1 - length;
    Node& node = add(kind);
    node.size = length;
    if (std::memcmp(raw, decoded, length) == 0) {
      node.value.text = raw;
    } else {
      node.value.text = unescaped_.emplace_back(decoded, length).data();
    }
    return true;
  }
  // The iterative parser reports a bracket before it takes it from the stream, a scalar or a key
  // after it.
  bool open(NodeKind kind) {
    if (!checks_.enter()) return false;
    add(kind).pos = consumed() + 1;
    open_.push_back(static_cast<std::uint32_t>(tree_.size() - 1));
    return true;
  }
  bool close() {
    checks_.leave();
    Node& node = tree_[open_.back()];
    open_.pop_back();
    node.end = static_cast<std::uint32_t>(tree_.size());
    node.size = consumed() + 1;
    return true;
  }

  std::string_view text_;
  json_reading::PaddedStream& stream_;
  Tree& tree_;
  std::deque<std::string>& unescaped_;
  json_reading::Checks checks_;
  std::vector<std::uint32_t> open_;  // the containers being read, outermost first
};

// The document of `padded`, its ignored keys appended to `unknown_keys` when given.
Result<Policy> read_policy(std::string_view padded, std::vector<UnknownKey>* unknown_keys) {
  std::string_view text = padded.substr(0, padded.size() - kJsonPadding);
  Tree tree;
  std::deque<std::string> unescaped;
  if (auto read = policy_reading::read_tree(padded, tree, unescaped); !read) {
    return std::unexpected(std::move(read.error()));
  }
  const std::size_t before = unknown_keys ? unknown_keys->size() : 0;
  Result<Policy> policy = policy_reading::Converter(text, tree, unknown_keys).policy(0);
  // The keys are noted as the records are read, a tagged variable's before those of its list's
  // items: put them in document order.
  if (unknown_keys) {
    std::stable_sort(
        unknown_keys->begin() + static_cast<std::ptrdiff_t>(before), unknown_keys->end(),
        [](const UnknownKey& a, const UnknownKey& b) { return a.consumed < b.consumed; });
  }
  return policy;
}

std::string padded_copy(std::string_view json) {
  std::string padded;
  padded.reserve(json.size() + kJsonPadding);
  padded.append(json).append(kJsonPadding, '\0');
  return padded;
}

}  // namespace

Status policy_reading::read_tree(std::string_view padded, Tree& tree,
                                 std::deque<std::string>& unescaped) {
  std::string_view text = padded.substr(0, padded.size() - kJsonPadding);
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(Error::json("the document is larger than 4 GiB"));
  }
  tree.reserve(text.size() / 16 + 1);
  advise_huge_pages(tree.data(), tree.capacity() * sizeof(Node));
  json_reading::PaddedStream stream(padded.data());
  TreeBuilder builder(text, stream, tree, unescaped);
  return json_reading::read(text, stream, builder);
}

Result<Policy> parse_policy_padded(std::string_view padded) {
  return read_policy(padded, nullptr);
}

Result<Policy> parse_policy(std::string_view json) {
  return read_policy(padded_copy(json), nullptr);
}

Result<Policy> parse_policy(std::string_view json, std::vector<UnknownKey>& unknown_keys) {
  return read_policy(padded_copy(json), &unknown_keys);
}

}  // namespace trelis
