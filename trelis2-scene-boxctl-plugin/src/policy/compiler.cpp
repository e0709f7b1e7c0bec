/*
 * Compiles a policy into the text the deployment reads. build_context walks the module tree depth
 * first and collects namespace declarations, rule lines, and lists of changed sections and dynamic
 * booleans. render_text or write_text then emits the declarations after "#@NAMESPACE" and the rule
 * lines after "#@RULES". module_path is a stack that walk_modules pushes and pops around each
 * child, so walk_module always finds its own key on top. Children are walked before a module
 * writes its own section, so nested sections come before their parent's in the rules text.
 */
#include "policy/compiler.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include "policy/func_substitution.hpp"
#include "policy/variable_rendering.hpp"

namespace trelis {

namespace {

std::string_view bool_text(bool value) {
  return value ? "true" : "false";
}

std::string interactive_number(Interactive value) {
  return std::to_string(static_cast<int>(value));
}

// "*" stays; anything else becomes a reference to the variable of that name.
void append_reference(std::string& line, const std::string& name) {
  // Subject "*" gives "*", and subject "app" gives "$app".
  if (name == "*") {
    line += '*';
  } else {
    line.append("$").append(name);
  }
}

// operation user subject' object' object_type {permissions} func'
std::string rule_line(const PolicyRule& rule, const std::vector<FuncReplacement>& funcs) {
  // For example, operation "allow", user "u", subject "*", object "f", type "file" and permissions
  // read and write give "allow u * $f file {read,write} " followed by the substituted func.
  const std::string func = substitute_funcs(rule.func, funcs);
  std::string line;
  // The reservation is only an estimate: the fixed separators plus eight bytes per permission.
  // Going past it costs one reallocation.
  line.reserve(rule.operation.size() + rule.user.size() + rule.subject.size() + rule.object.size() +
               rule.object_type.size() + func.size() + 16 + rule.permission.size() * 8);
  line.append(rule.operation).append(" ").append(rule.user).append(" ");
  append_reference(line, rule.subject);
  line += ' ';
  append_reference(line, rule.object);
  line.append(" ").append(rule.object_type).append(" {");
  for (std::size_t i = 0; i < rule.permission.size(); ++i) {
    if (i != 0) line += ',';
    line.append(rule.permission[i]);
  }
  line.append("} ").append(func);
  return line;
}

void walk_module(const Module& module, CompileContext& context);

void walk_modules(const std::vector<NamedModule>& modules, CompileContext& context) {
  for (const NamedModule& entry : modules) {
    context.module_path.push_back(entry.key);
    walk_module(entry.module, context);
    context.module_path.pop_back();
  }
}

void walk_module(const Module& module, CompileContext& context) {
  // The key is copied, not referenced, because walking the children pushes onto module_path, and
  // that can reallocate it.
  const std::string key = context.module_path.back();
  const std::string section = context.scene + "_" + key;

  if (module.section_changed) context.section_updates.push_back({context.scene, section});
  context.declarations.push_back("dynamic bool " + key + " = " +
                                 std::string(bool_text(module.enabled)));
  if (module.enable_dyn_changed) {
    context.dynamic_updates.push_back({context.scene, key, module.enabled});
  }

  walk_modules(module.modules, context);

  context.rule_lines.push_back("\n# rules start: " + module.type);
  context.rule_lines.push_back("\n%SECTION " + section);
  // The interactive line is written only for a module that has rules, and module_name falls back
  // to the scene when addon is empty.
  if (!module.rules.empty()) {
    context.rule_lines.push_back("interactive = " + interactive_number(module.interactive));
  }
  context.rule_lines.push_back("module_name = " +
                               (module.addon.empty() ? context.scene : module.addon));

  for (const Variable& variable : module.variables) render_variable(variable, context);

  // Rules of a module whose type is "boxctl" are emitted only when the top-level "boxctl" module
  // is enabled; its protected users are rendered either way.
  const bool is_boxctl = module.type == "boxctl";
  if (!is_boxctl || context.boxctl_enabled) {
    const std::vector<FuncReplacement> funcs = func_replacements(module.variables);
    for (const PolicyRule& rule : module.rules) {
      // A rule without permissions is skipped rather than written with empty braces.
      if (rule.permission.empty()) continue;
      context.rule_lines.push_back(rule_line(rule, funcs));
    }
  }
  if (is_boxctl) render_protected_users(module, context);

  context.rule_lines.push_back("\n%ENDSEC");
  context.rule_lines.push_back("# rules end: " + module.type + "\n");
}

constexpr std::string_view kNamespaceMarker = "#@NAMESPACE\n";
constexpr std::string_view kRulesMarker = "\n#@RULES\n";

// Calls `out` with the lines and a "\n" between each two.
template <class Out>
void write_joined(const std::vector<std::string>& lines, Out& out) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Separators go only between lines: three lines make five calls of out, and an empty vector
    // makes none.
    if (i != 0) out("\n");
    out(lines[i]);
  }
}

template <class Out>
void write_text_to(const CompileContext& context, Out& out) {
  out(kNamespaceMarker);
  write_joined(context.declarations, out);
  out(kRulesMarker);
  write_joined(context.rule_lines, out);
}

// Counts one separator byte per line, one more than write_joined writes, so the reservation is
// never short.
std::size_t joined_size(const std::vector<std::string>& lines) {
  std::size_t size = lines.size();
  for (const std::string& line : lines) size += line.size();
  return size;
}

}  // namespace

// boxctl_enabled is set before the walk because walk_module reads it for every module of type
// "boxctl", at any depth.
CompileContext build_context(const Policy& policy) {
  CompileContext context;
  context.scene = policy.scene;
  const Module* boxctl = find_in(policy.modules, "boxctl");
  context.boxctl_enabled = boxctl != nullptr && boxctl->enabled;

  context.declarations.push_back("string name = " + policy.scene);
  context.declarations.push_back("int priority = " + std::to_string(policy.priority));
  context.declarations.push_back("bool audit = " + std::string(bool_text(policy.audit)));
  context.declarations.push_back("int interactive = " + interactive_number(policy.interactive));
  context.declarations.push_back("string module_name = " + policy.scene);
  // This marker ends the fixed declarations; each module's dynamic bool follows it in walk order.
  context.declarations.push_back("#@VARIABLES");

  walk_modules(policy.modules, context);
  return context;
}

// Takes the context as an rvalue but only reads it; since joined_size never undercounts, the text
// needs one allocation.
std::string render_text(CompileContext&& context) {
  std::string text;
  text.reserve(kNamespaceMarker.size() + joined_size(context.declarations) + kRulesMarker.size() +
               joined_size(context.rule_lines));
  auto append = [&text](std::string_view piece) { text.append(piece); };
  write_text_to(context, append);
  return text;
}

// Streams the same text piece by piece to `out`, for a caller that does not need it as one string.
void write_text(const CompileContext& context, const std::function<void(std::string_view)>& out) {
  write_text_to(context, out);
}

}  // namespace trelis
