/*
 * Lays one policy document over another in place. merge_policy copies the document fields and goes
 * down through merge_modules, merge_module and merge_variable to merge_value, which dispatches on
 * the variant's alternative. Only modules and variables that both sides have are merged, matched
 * by key or name, and the base keeps its order. Before each level the Breadcrumb is pushed with
 * the base's scene, module type or variable name, and it is popped after, so warnings name the
 * place as the base knew it before its fields were overwritten.
 */
#include "cmd/merge_rules.hpp"

#include <algorithm>
#include <tuple>
#include <type_traits>

namespace trelis::tool {
namespace {

// Appends `add` to `base`, sorts ascending and removes repeated elements.
template <class T>
void sorted_union(std::vector<T>& base, const std::vector<T>& add) {
  base.insert(base.end(), add.begin(), add.end());
  std::sort(base.begin(), base.end());
  // std::unique only removes adjacent repeats, so the sort must come first; for example {b,a,b}
  // with an empty add becomes {a,b}.
  base.erase(std::unique(base.begin(), base.end()), base.end());
}

// Boxes: sorted by user, box and hide (false first); of each user and box the first is kept,
// so an entry with hide false wins.
void box_union(std::vector<BoxItem>& base, const std::vector<BoxItem>& add) {
  base.insert(base.end(), add.begin(), add.end());
  std::sort(base.begin(), base.end(), [](const BoxItem& a, const BoxItem& b) {
    return std::tie(a.username, a.box_name, a.hide) < std::tie(b.username, b.box_name, b.hide);
  });
  auto same_box = [](const BoxItem& a, const BoxItem& b) {
    return a.username == b.username && a.box_name == b.box_name;
  };
  // unique keeps the first element of each run with equal user and box, and after the sort that is
  // the hide-false entry if there is one; for example {amy,b1,true} and {amy,b1,false} leave
  // {amy,b1,false}.
  base.erase(std::unique(base.begin(), base.end(), same_box), base.end());
}

template <class T>
void merge_same_kind(T& base, const T& add, const Breadcrumb& breadcrumb) {
  // The branch is chosen at compile time for each alternative; Pvid and Netcard values are never
  // changed, only warned about.
  if constexpr (std::is_same_v<T, vars::Pvid> || std::is_same_v<T, vars::Netcard>) {
    breadcrumb.warn("unknown variable types at ");
  } else if constexpr (std::is_same_v<T, vars::Box>) {
    box_union(base.value, add.value);
  } else if constexpr (std::is_same_v<T, vars::Text> || std::is_same_v<T, vars::Integer> ||
                       std::is_same_v<T, vars::Boolean>) {
    // Scalars are overwritten by add's value, with no comparison.
    base.value = add.value;
  } else {
    sorted_union(base.value, add.value);
  }
}

// Merges each module of `base` with the module of the same key in `add`; modules that only one
// side has are left as they are (and not copied).
void merge_modules(std::vector<NamedModule>& base, const std::vector<NamedModule>& add,
                   Breadcrumb& breadcrumb) {
  for (NamedModule& entry : base) {
    if (const Module* partner = find_in(add, entry.key)) {
      merge_module(entry.module, *partner, breadcrumb);
    }
  }
}

}  // namespace

void merge_policy(Policy& base, const Policy& add, Breadcrumb& breadcrumb) {
  breadcrumb.push(base.scene);
  base.scene = add.scene;
  base.enabled = add.enabled;
  base.addon = add.addon;
  base.audit = add.audit;
  base.third_party = add.third_party;
  base.interactive = add.interactive;
  base.priority = add.priority;
  base.version = add.version;
  merge_modules(base.modules, add.modules, breadcrumb);
  breadcrumb.pop();
}

void merge_module(Module& base, const Module& add, Breadcrumb& breadcrumb) {
  breadcrumb.push(base.type);
  base.type = add.type;
  base.enabled = add.enabled;
  base.interactive = add.interactive;
  base.addon = add.addon;

  // The union uses PolicyRule's own ordering, so rules that are equal in every field collapse into
  // one.
  sorted_union(base.rules, add.rules);

  for (Variable& variable : base.variables) {
    // Only the first variable in add with this name is used, so later duplicates in add are
    // ignored, and variables that only add has are never copied.
    auto partner = std::find_if(add.variables.begin(), add.variables.end(),
                                [&](const Variable& v) { return v.name == variable.name; });
    if (partner != add.variables.end()) merge_variable(variable, *partner, breadcrumb);
  }

  merge_modules(base.modules, add.modules, breadcrumb);
  breadcrumb.pop();
}

void merge_variable(Variable& base, const Variable& add, Breadcrumb& breadcrumb) {
  breadcrumb.push(base.name);
  merge_value(base.value, add.value, breadcrumb);
  breadcrumb.pop();
}

void merge_value(VariableTypes& base, const VariableTypes& add, Breadcrumb& breadcrumb) {
  // index() compares the variant alternatives, so two different list kinds, such as Username and
  // Path, also count as a mismatch.
  if (base.index() != add.index()) {
    breadcrumb.warn("skip merging variables differ in type at ");
    return;
  }
  std::visit(
      [&](auto& base_value) {
        using T = std::decay_t<decltype(base_value)>;
        // std::get<T> cannot throw here because the alternatives were checked to be equal above.
        merge_same_kind(base_value, std::get<T>(add), breadcrumb);
      },
      base);
}

}  // namespace trelis::tool
