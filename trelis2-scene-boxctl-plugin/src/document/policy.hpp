// The scene policy document in memory: Policy, Module, PolicyRule, Interactive and the variables.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "error/error.hpp"

namespace trelis {

enum class Interactive { Disabled = 0, Authorize = 1, Notice = 2 };

// "disabled", "authorize" or "notice".
std::string_view interactive_text(Interactive value);
// Exact, case-sensitive. Fails with the text error
// "failed to convert to Interactive :invalid value \"<text>\"".
[[nodiscard]] Result<Interactive> interactive_from_text(std::string_view text);

struct PolicyRule {
  std::optional<std::string> name;
  std::string operation;
  std::string user;
  std::string subject;
  std::string object;
  std::string object_type;
  std::vector<std::string> permission;
  std::string func;
  std::string eval_func;

  // Field by field in declared order; no name sorts before any name.
  auto operator<=>(const PolicyRule&) const = default;
  bool operator==(const PolicyRule&) const = default;
};

struct Pvid {
  std::int32_t usb_type = 0;
  std::uint32_t pid = 0;
  std::uint32_t vid = 0;
  std::optional<std::string> serial;
  std::optional<std::string> name;
  bool operator==(const Pvid&) const = default;
};

enum class NetcardType { WirelessCard, Netcard };

struct Netcard {
  std::string name;
  NetcardType netcard_type = NetcardType::WirelessCard;
  bool operator==(const Netcard&) const = default;
};

struct BoxItem {
  std::string username;
  std::string box_name;  // JSON key "box"
  bool hide = false;
  bool operator==(const BoxItem&) const = default;

  // BoxItem { username: "user1", box_name: "work", hide: false }
  std::string debug() const;
};

// The thirteen value kinds of a variable, in their fixed order.
enum class VariableKind {
  Uid,
  Username,
  Kmod,
  Path,
  Package,
  Pvid,
  Netcard,
  Box,
  Func,
  PathPackage,
  Text,
  Integer,
  Boolean,
};

namespace vars {

// A tagged kind: an ordered list, written as {"type": <tag>, "value": [...]}.
template <class T, VariableKind K>
struct TaggedList {
  static constexpr VariableKind kind = K;
  std::vector<T> value;
  bool operator==(const TaggedList&) const = default;
};

using Uid = TaggedList<std::int32_t, VariableKind::Uid>;
using Username = TaggedList<std::string, VariableKind::Username>;
using Kmod = TaggedList<std::string, VariableKind::Kmod>;
using Path = TaggedList<std::string, VariableKind::Path>;
using Package = TaggedList<std::string, VariableKind::Package>;
using Pvid = TaggedList<trelis::Pvid, VariableKind::Pvid>;
using Netcard = TaggedList<trelis::Netcard, VariableKind::Netcard>;
using Box = TaggedList<BoxItem, VariableKind::Box>;
using Func = TaggedList<std::string, VariableKind::Func>;
using PathPackage = TaggedList<std::string, VariableKind::PathPackage>;

// The plain kinds, written as the bare JSON value.
struct Text {
  std::string value;
  bool operator==(const Text&) const = default;
};
struct Integer {
  std::int32_t value = 0;
  bool operator==(const Integer&) const = default;
};
struct Boolean {
  bool value = false;
  bool operator==(const Boolean&) const = default;
};

}  // namespace vars

// The alternatives are in VariableKind order: index() == static_cast<size_t>(kind).
using VariableTypes = std::variant<vars::Uid, vars::Username, vars::Kmod, vars::Path, vars::Package,
                                   vars::Pvid, vars::Netcard, vars::Box, vars::Func,
                                   vars::PathPackage, vars::Text, vars::Integer, vars::Boolean>;

struct Variable {
  std::string name;
  VariableTypes value;
  bool operator==(const Variable&) const = default;
};

struct NamedModule;

struct Module {
  std::string type;
  bool enabled = false;
  bool enable_dyn_changed = false;  // in memory only: enabled state or interaction mode changed
  Interactive interactive = Interactive::Disabled;
  std::vector<NamedModule> modules;  // sub-modules in document order, keys unique
  std::vector<PolicyRule> rules;
  std::vector<Variable> variables;
  std::string addon;
  bool section_changed = false;  // in memory only: variables changed

  bool operator==(const Module&) const;
};

// One entry of a module map: the module's key and the module.
struct NamedModule {
  std::string key;
  Module module;
  bool operator==(const NamedModule&) const = default;
};

inline bool Module::operator==(const Module& other) const {
  return type == other.type && enabled == other.enabled &&
         enable_dyn_changed == other.enable_dyn_changed && interactive == other.interactive &&
         modules == other.modules && rules == other.rules && variables == other.variables &&
         addon == other.addon && section_changed == other.section_changed;
}

struct Policy {
  std::string scene;
  bool enabled = false;
  std::string addon;
  std::int32_t priority = 0;
  bool audit = false;
  Interactive interactive = Interactive::Disabled;
  bool third_party = false;
  std::int32_t version = 0;
  std::vector<NamedModule> modules;  // in document order, keys unique
  bool operator==(const Policy&) const = default;
};

// The module with `key` in a module map, or null.
Module* find_in(std::vector<NamedModule>& modules, std::string_view key);
const Module* find_in(const std::vector<NamedModule>& modules, std::string_view key);

// The module at a dotted path ("boxctl", "a.b"), looked up from the document's top-level
// modules; null when a component is missing.
Module* find_module(Policy& policy, std::string_view path);
const Module* find_module(const Policy& policy, std::string_view path);

// The first variable named `name`, or null.
Variable* find_variable(Module& module, std::string_view name);

}  // namespace trelis
