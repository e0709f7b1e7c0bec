// The scene document's reader: the document, its module maps, modules and rules.
#include <string_view>
#include <unordered_map>

#include "document/policy_json_reader.hpp"

namespace trelis::policy_reading {
namespace {

// The enumerators must stay in the same order as the names and flags in kPolicyFields, because
// FieldSet::find turns the matching array index straight into this enum. Adding a field means
// adding it in both places and adding a case to the switch in policy().
enum class PolicyField {
  Scene,
  Enabled,
  Addon,
  Priority,
  Audit,
  Interactive,
  ThirdParty,
  Version,
  Modules
};
// Every top-level field is required. FieldSet::missing reports the first unseen one in this order,
// so a document that lacks both priority and audit is refused with "missing field `priority`".
constexpr FieldTable<PolicyField, 9> kPolicyFields{
    {"scene", "enabled", "addon", "priority", "audit", "interactive", "third_party", "version",
     "modules"},
    {true, true, true, true, true, true, true, true, true}};

enum class ModuleField {
  Type,
  Enabled,
  EnableDynChanged,
  Interactive,
  Modules,
  Rules,
  Variables,
  Addon,
  SectionChanged
};
// Only enable_dyn_changed and section_changed may be absent; a Module without them keeps the
// values that `Module out` starts with.
constexpr FieldTable<ModuleField, 9> kModuleFields{
    {"type", "enabled", "enable_dyn_changed", "interactive", "modules", "rules", "variables",
     "addon", "section_changed"},
    {true, true, false, true, true, true, true, true, false}};

enum class RuleField {
  Name,
  Operation,
  User,
  Subject,
  Object,
  ObjectType,
  Permission,
  Func,
  EvalFunc
};
// A rule's name is its only optional field. When it is present it goes through optional_string,
// which also takes null and yields no name.
constexpr FieldTable<RuleField, 9> kRuleFields{
    {"name", "operation", "user", "subject", "object", "object_type", "permission", "func",
     "eval_func"},
    {false, true, true, true, true, true, true, true, true}};

}  // namespace

Result<Policy> Converter::policy(Index at) const {
  Policy out;
  // read_fields first refuses a node that is not an object, then hands each known member to this
  // switch in document order. The first failing field stops the loop, so later members are never
  // read and any later unknown keys are not noted.
  auto read = read_fields(at, "struct Policy", kPolicyFields, [&](PolicyField field, Index v) {
    switch (field) {
      case PolicyField::Scene:
        return assign(out.scene, string(v));
      case PolicyField::Enabled:
        return assign(out.enabled, boolean(v));
      case PolicyField::Addon:
        return assign(out.addon, string(v));
      case PolicyField::Priority:
        return assign(out.priority, int32(v));
      case PolicyField::Audit:
        return assign(out.audit, boolean(v));
      case PolicyField::Interactive:
        return assign(out.interactive, interactive(v));
      case PolicyField::ThirdParty:
        return assign(out.third_party, boolean(v));
      case PolicyField::Version:
        return assign(out.version, int32(v));
      case PolicyField::Modules:
        return assign(out.modules, module_map(v));
    }
    // Reached only for a value outside the enumerators. It gives every path of the lambda the
    // Status type.
    return Status{};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

// A module map in document order; a repeated key replaces the earlier module in its first
// position. An index of the keys read so far keeps this linear in the number of modules.
Result<std::vector<NamedModule>> Converter::module_map(Index at) const {
  // A non-object value here gives "invalid type: sequence, expected a map", pointing at the
  // value's opening bracket.
  if (auto is_object = expect(at, NodeKind::Object, "a map"); !is_object) {
    return std::unexpected(std::move(is_object.error()));
  }
  std::vector<NamedModule> out;
  // Maps key text to its slot in `out`. The views point into the document text or into the decoded
  // copies, and both outlive this call.
  std::unordered_map<std::string_view, std::size_t> position;
  auto read = for_each_member(at, [&](Index key, Index value) -> Status {
    // The module is read before its key is looked up, so a repeated key's later module is still
    // fully checked, and a failure in it stops the whole map.
    auto module_read = module(value);
    if (!module_read) return std::unexpected(std::move(module_read.error()));
    // For keys a, b, a the first two are appended at slots 0 and 1; the third finds slot 0 and
    // replaces only its module, so the result stays [a, b] with a's later module.
    auto [found, added] = position.try_emplace(text_of(key), out.size());
    if (added) {
      out.push_back(NamedModule{std::string(text_of(key)), std::move(*module_read)});
    } else {
      out[found->second].module = std::move(*module_read);
    }
    return {};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

Result<Module> Converter::module(Index at) const {
  Module out;
  // Nested modules reach module_map again through the Modules case. That recursion is as deep as
  // the tree, whose nesting the reader already bounded with checks_.enter.
  auto read = read_fields(at, "struct Module", kModuleFields, [&](ModuleField field, Index v) {
    switch (field) {
      case ModuleField::Type:
        return assign(out.type, string(v));
      case ModuleField::Enabled:
        return assign(out.enabled, boolean(v));
      case ModuleField::EnableDynChanged:
        return assign(out.enable_dyn_changed, boolean(v));
      case ModuleField::Interactive:
        return assign(out.interactive, interactive(v));
      case ModuleField::Modules:
        return assign(out.modules, module_map(v));
      case ModuleField::Rules:
        // list refuses a non-array, reserves the element count, and stops at the first element
        // whose member-function reader fails.
        return assign(out.rules, list<PolicyRule>(v, &Converter::rule));
      case ModuleField::Variables:
        return assign(out.variables, list<Variable>(v, &Converter::variable));
      case ModuleField::Addon:
        return assign(out.addon, string(v));
      case ModuleField::SectionChanged:
        return assign(out.section_changed, boolean(v));
    }
    return Status{};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

Result<PolicyRule> Converter::rule(Index at) const {
  PolicyRule out;
  auto read = read_fields(at, "struct PolicyRule", kRuleFields, [&](RuleField field, Index v) {
    switch (field) {
      case RuleField::Name:
        return assign(out.name, optional_string(v));
      case RuleField::Operation:
        return assign(out.operation, string(v));
      case RuleField::User:
        return assign(out.user, string(v));
      case RuleField::Subject:
        return assign(out.subject, string(v));
      case RuleField::Object:
        return assign(out.object, string(v));
      case RuleField::ObjectType:
        return assign(out.object_type, string(v));
      case RuleField::Permission:
        // Each permission must be a string; an empty array gives an empty list.
        return assign(out.permission, list<std::string>(v, &Converter::string));
      case RuleField::Func:
        return assign(out.func, string(v));
      case RuleField::EvalFunc:
        return assign(out.eval_func, string(v));
    }
    return Status{};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

}  // namespace trelis::policy_reading
