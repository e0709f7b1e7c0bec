// Where the places of the scene document lie in its text: the document read again into the
// reader's flat tree, and each place looked up from its root, member by member.
#include <charconv>
#include <string_view>
#include <unordered_map>

#include "document/json_format.hpp"
#include "document/policy_json.hpp"
#include "document/policy_json_reader.hpp"

namespace trelis {
namespace {

using policy_reading::Node;
using policy_reading::NodeKind;
using policy_reading::Tree;
using Index = std::uint32_t;

// Looks places up in a tree; the members of each container are listed once, when first needed,
// so that many places in one long list cost little.
class PlaceFinder {
 public:
  explicit PlaceFinder(const Tree& tree) : tree_(tree) {}

  std::optional<std::size_t> position(const DocumentPlace& place) {
    if (tree_.empty()) return std::nullopt;
    Index at = 0;
    std::optional<Index> key;
    for (const std::string& token : place.path) {
      const Node& node = tree_[at];
      if (node.kind == NodeKind::Object) {
        const auto& members = members_of(at);
        auto found = members.find(token);
        if (found == members.end()) return std::nullopt;
        key = found->second;
        at = found->second + 1;
      } else if (node.kind == NodeKind::Array) {
        const auto& elements = elements_of(at);
        std::size_t index = 0;
        auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), index);
        if (ec != std::errc() || end != token.data() + token.size() || index >= elements.size()) {
          return std::nullopt;
        }
        key.reset();
        at = elements[index];
      } else {
        return std::nullopt;
      }
    }
    if (place.key) {
      if (!key) return std::nullopt;
      return tree_[*key].pos;
    }
    return tree_[at].pos;
  }

 private:
  std::string_view text_of(Index at) const { return {tree_[at].value.text, tree_[at].size}; }

  // The object's keys and the index of each key's node; a repeated key, its last member.
  const std::unordered_map<std::string_view, Index>& members_of(Index object) {
    auto [found, added] = members_.try_emplace(object);
    if (added) {
      for (Index key = object + 1; key < tree_[object].end; key = tree_[key + 1].end) {
        found->second[text_of(key)] = key;
      }
    }
    return found->second;
  }

  const std::vector<Index>& elements_of(Index array) {
    auto [found, added] = elements_.try_emplace(array);
    if (added) {
      for (Index child = array + 1; child < tree_[array].end; child = tree_[child].end) {
        found->second.push_back(child);
      }
    }
    return found->second;
  }

  const Tree& tree_;
  std::unordered_map<Index, std::unordered_map<std::string_view, Index>> members_;
  std::unordered_map<Index, std::vector<Index>> elements_;
};

}  // namespace

std::vector<std::optional<std::size_t>> positions_in(std::string_view json,
                                                     const std::vector<DocumentPlace>& places) {
  std::string padded;
  padded.reserve(json.size() + kJsonPadding);
  padded.append(json).append(kJsonPadding, '\0');
  Tree tree;
  std::deque<std::string> unescaped;
  std::vector<std::optional<std::size_t>> positions(places.size());
  if (!policy_reading::read_tree(padded, tree, unescaped)) return positions;
  PlaceFinder finder(tree);
  for (std::size_t i = 0; i < places.size(); ++i) positions[i] = finder.position(places[i]);
  return positions;
}

}  // namespace trelis
