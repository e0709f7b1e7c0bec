/*
 * Turns a scene document into policy text and records which sections and dynamic booleans changed.
 * build_context finds whether the top-level box module is on and collects the change lists.
 * write_text and text_elements then make two recursive walks over the modules, for declarations
 * and for rule sections, through one set of templates. The template parameter decides where text
 * goes: each element() call starts a new element, which JoinedElements joins with newlines into a
 * buffer and ElementList keeps as separate strings.
 */
#include "compiler/compiler.hpp"

#include <string_view>
#include <vector>

#include "compiler/func_substitution.hpp"
#include "compiler/text_out.hpp"
#include "compiler/variable_rendering.hpp"
#include "document/scene_paths.hpp"

namespace trelis {
namespace {

constexpr std::string_view kNamespaceMarker = "#@NAMESPACE\n";
constexpr std::string_view kRulesMarker = "\n#@RULES\n";

// The document and what every module's compilation needs of it.
struct Document {
  const Policy& policy;
  bool boxctl_enabled;
};

// Scene "demo" and key "net" give "demo_net". collect_changes builds the same name, so a recorded
// section update names a section in the text.
template <class Out>
void append_section_name(Out& out, const Document& doc, std::string_view key) {
  out.append(doc.policy.scene);
  out.append("_");
  out.append(key);
}

// "*" stays; anything else becomes a reference to the variable of that name.
template <class Out>
void append_reference(Out& out, const std::string& name) {
  if (name == "*") {
    out.append("*");
  } else {
    out.append("$");
    out.append(name);
  }
}

// operation user subject' object' object_type {permissions} func'
template <class Out>
void write_rule_line(Out& out, const PolicyRule& rule, const std::vector<FuncReplacement>& funcs) {
  // Operation "allow", user "root", subject "*", object "etc", type "file", permissions read and
  // write, and an empty func give "allow root * $etc file {read,write} ", ending with the space
  // before the func.
  out.element();
  out.append(rule.operation);
  out.append(" ");
  out.append(rule.user);
  out.append(" ");
  append_reference(out, rule.subject);
  out.append(" ");
  append_reference(out, rule.object);
  out.append(" ");
  out.append(rule.object_type);
  out.append(" {");
  for (std::size_t i = 0; i < rule.permission.size(); ++i) {
    if (i != 0) out.append(",");
    out.append(rule.permission[i]);
  }
  out.append("} ");
  // Substitution runs only when the module has replacements and the func holds "@@"; otherwise the
  // func is copied as it is.
  if (funcs.empty() || rule.func.find("@@") == std::string::npos) {
    out.append(rule.func);
  } else {
    out.append(substitute_funcs(rule.func, funcs));
  }
}

// The declarations of one module: its dynamic boolean, its nested modules', then its variables'.
template <class Out>
void declare_module(Out& out, const Document& doc, const NamedModule& entry) {
  out.element();
  out.append("dynamic bool ");
  out.append(entry.key);
  out.append(" = ");
  out.append(bool_text(entry.module.enabled));
  for (const NamedModule& nested : entry.module.modules) declare_module(out, doc, nested);
  for (const Variable& variable : entry.module.variables) {
    declare_variable(variable, doc.boxctl_enabled, out);
  }
}

template <class Out>
void write_declarations(Out& out, const Document& doc) {
  const Policy& policy = doc.policy;
  out.element();
  out.append("string name = ");
  out.append(policy.scene);
  out.element();
  out.append("int priority = ");
  append_number(out, policy.priority);
  out.element();
  out.append("bool audit = ");
  out.append(bool_text(policy.audit));
  out.element();
  out.append("int interactive = ");
  append_number(out, static_cast<int>(policy.interactive));
  out.element();
  out.append("string module_name = ");
  out.append(policy.scene);
  out.element();
  out.append("#@VARIABLES");
  for (const NamedModule& entry : policy.modules) declare_module(out, doc, entry);
}

// The rule elements of one module: its nested modules' sections, then its own.
template <class Out>
void write_module_rules(Out& out, const Document& doc, const NamedModule& entry) {
  const Module& module = entry.module;
  for (const NamedModule& nested : module.modules) write_module_rules(out, doc, nested);

  out.element();
  // The newline inside the element leaves an empty line before each section once the elements are
  // joined.
  out.append("\n# rules start: ");
  out.append(module.type);
  out.element();
  out.append("\n%SECTION ");
  append_section_name(out, doc, entry.key);
  // The interactive line appears only for a module with rules.
  if (!module.rules.empty()) {
    out.element();
    out.append("interactive = ");
    append_number(out, static_cast<int>(module.interactive));
  }
  out.element();
  out.append("module_name = ");
  out.append(module.addon.empty() ? doc.policy.scene : module.addon);

  for (const Variable& variable : module.variables) {
    write_variable_rules(variable, doc.boxctl_enabled, out);
  }
  // is_boxctl tests the module's type, while boxctl_enabled comes from the top-level module found
  // by key. So a boxctl-type module has its own rules written only while that module is enabled,
  // but its protected-user rules always.
  const bool is_boxctl = module.type == "boxctl";
  if (!is_boxctl || doc.boxctl_enabled) {
    const std::vector<FuncReplacement> funcs = func_replacements(module.variables);
    for (const PolicyRule& rule : module.rules) {
      // Rules with no permissions are left out of the text.
      if (!rule.permission.empty()) write_rule_line(out, rule, funcs);
    }
  }
  if (is_boxctl) write_protected_user_rules(module, out);

  out.element();
  out.append("\n%ENDSEC");
  out.element();
  out.append("# rules end: ");
  out.append(module.type);
  out.append("\n");
}

template <class Out>
void write_rules(Out& out, const Document& doc) {
  for (const NamedModule& entry : doc.policy.modules) write_module_rules(out, doc, entry);
}

// Records the module's changes, then its nested modules'.
void collect_changes(const NamedModule& entry, const std::string& scene, ChangeLists& changes) {
  const Module& module = entry.module;
  // A module's changes are recorded before its nested modules', the reverse of the rule text,
  // where nested sections come first.
  if (module.section_changed) changes.section_updates.push_back({scene, scene + "_" + entry.key});
  if (module.enable_dyn_changed) {
    changes.dynamic_updates.push_back({scene, entry.key, module.enabled});
  }
  for (const NamedModule& nested : module.modules) collect_changes(nested, scene, changes);
}

}  // namespace

CompileContext build_context(const Policy& policy) {
  const Module* boxctl = find_in(policy.modules, kBoxModule);
  // Without a top-level box module, boxctl_enabled stays false.
  CompileContext context{policy, boxctl != nullptr && boxctl->enabled, {}};
  for (const NamedModule& entry : policy.modules) {
    collect_changes(entry, policy.scene, context.changes);
  }
  return context;
}

void write_text(const CompileContext& context, OutputBuffer& out) {
  const Document doc{context.policy, context.boxctl_enabled};
  out.append(kNamespaceMarker);
  // The markers carry their own newlines because they are written straight to the buffer, outside
  // either JoinedElements.
  JoinedElements declarations(out);
  write_declarations(declarations, doc);
  out.append(kRulesMarker);
  JoinedElements rules(out);
  write_rules(rules, doc);
}

std::string render_text(const CompileContext& context) {
  StringOutput out;
  write_text(context, out);
  return std::move(out.text());
}

// Runs the same two walks as write_text but returns their elements without markers or joining.
TextElements text_elements(const CompileContext& context) {
  const Document doc{context.policy, context.boxctl_enabled};
  ElementList declarations;
  write_declarations(declarations, doc);
  ElementList rules;
  write_rules(rules, doc);
  return {std::move(declarations.elements), std::move(rules.elements)};
}

}  // namespace trelis
