/*
 * Turns policy variables into declaration lines and box and protected-user variables into rule
 * lines of the compiled policy text. Each rule is built from a fixed template as head, then a base
 * path derived from the user and box names, then tail. render_variable dispatches on the
 * variable's kind and appends to the context's declarations and, for box lists, to its rule lines.
 * render_protected_users looks up a single variable by name and appends one rule line per template
 * and user.
 */
#include "policy/variable_rendering.hpp"

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace trelis {

namespace {

// A built-in rule: head + path + tail.
struct RuleTemplate {
  // Everything before the path, including the opening quote; empty only for the visible-box owner
  // entries.
  std::string_view head;
  std::string_view tail;
};

// Rules for a hidden box, each applied to the box's base path.
constexpr std::array<RuleTemplate, 7> hidden_box_rules = {{
    {R"(disallow * * ")", R"(/*" dir {read, write, rename, rmdir, unlink} if ($boxctl))"},
    {R"(disallow * * ")", R"(/*" file {show, read, write, rename, truncate, unlink} if ($boxctl))"},
    {R"(allow * $box_manager ")",
     R"(/*" dir {show, read, write, rename, rmdir, unlink} if ($boxctl))"},
    {R"(allow * $box_manager ")",
     R"(/*" file {show, read, write, rename, truncate, unlink} if ($boxctl))"},
    {R"(allow * tansel ")", R"(/.data" dir {show, read} if ($boxctl))"},
    {R"(allow * tansel ")", R"(/.box_ecrypt.conf" file {show, read, rename} if ($boxctl))"},
    {R"(allow * tansel ")", R"(" dir {read} if ($boxctl))"},
}};

// The visible-box rules; an empty head stands for the owner's rule, written with the user name.
constexpr std::string_view owner_show_tail = R"(" dir {show} if ($boxctl))";
// Rules for a visible box; the owner's show rule appears twice, at the second and fifth positions.
constexpr std::array<RuleTemplate, 9> visible_box_rules = {{
    {R"(disallow * * ")", R"(" dir {show} if ($boxctl))"},
    {{}, owner_show_tail},
    {R"(disallow * * ")", R"(" dir {rename, rmdir, unlink} if ($boxctl))"},
    {R"(allow * $box_manager ")", R"(" dir {show, rename, rmdir, unlink} if ($boxctl))"},
    {{}, owner_show_tail},
    {R"(disallow * tansel ")", R"(/.data" dir {truncate, unlink, rename} if ($boxctl))"},
    {R"(disallow * tansel ")",
     R"(/.box_ecrypt.conf" file {truncate, unlink, rename} if ($boxctl))"},
    {R"(allow * $box_manager ")", R"(/.data" dir {write, truncate, unlink, rename} if ($boxctl))"},
    {R"(allow * $box_manager ")",
     R"(/.box_ecrypt.conf" file {write, truncate, unlink, rename} if ($boxctl))"},
}};

// Appended once after all box rules, with no trailing newline.
constexpr std::string_view tarpa_policy_rule =
    R"(allow * $box_manager "/etc/tarpa/policy" file {read} if ($boxctl))";

// Rules for each protected user, applied to that user's .box directory rather than to a single
// box.
constexpr std::array<RuleTemplate, 12> protected_user_rules = {{
    {R"(allow * $box_manager ")", R"(/*" dir {show} if ($boxctl))"},
    {R"(allow * $box_manager ")",
     R"(/*" file {show, open, read, write, unlink, getattr, getxattr} if ($boxctl))"},
    {R"(allow * $box_manager ")",
     R"(/.globalkey" file {show, read, write, truncate, unlink, rename} if ($boxctl))"},
    {R"(allow * tansel ")", R"(/.globalkey" file {show, read} if ($boxctl))"},
    {R"(disallow * * ")",
     R"(/.globalkey" file {show, read, write, truncate, unlink, rename} if ($boxctl))"},
    {R"(allow * $box_manager ")",
     R"(/.box-key.txt" file {show, read, write, truncate, unlink, rename} if ($boxctl))"},
    {R"(allow * tansel ")", R"(/.box-key.txt" file {show, read} if ($boxctl))"},
    {R"(disallow * * ")",
     R"(/.box-key.txt" file {show, read, write, truncate, unlink, rename} if ($boxctl))"},
    {R"(disallow * * ")", R"(" dir {read, write, unlink, rmdir, rename} if ($boxctl))"},
    {R"(allow * "tansel" ")", R"(" dir {show, read} if ($boxctl))"},
    {R"(allow * $box_manager ")",
     R"(" dir {show, read, write, unlink, rmdir, rename} if ($boxctl))"},
    {R"(allow * "/usr/sbin/zorvd" ")",
     R"(/*" dir {show, read, write, unlink, rmdir, rename} if ($boxctl))"},
}};

// "intlist <name>= NULL" or "intlist <name> = 1, -2".
std::string uid_declaration(const std::string& name, const std::vector<std::int32_t>& values) {
  // An empty list is written as NULL. The intlist form has no space before the equals sign, unlike
  // the strlist form.
  if (values.empty()) return "intlist " + name + "= NULL";
  // For example, name "u" with values {1, -2} gives "intlist u = 1, -2".
  std::string line = "intlist " + name + " = ";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) line += ", ";
    line += std::to_string(values[i]);
  }
  return line;
}

// "strlist <name> = NULL" or "strlist <name> = "a", "b"".
std::string strlist_declaration(const std::string& name, const std::vector<std::string>& values) {
  if (values.empty()) return "strlist " + name + " = NULL";
  // The 16 covers "strlist " and " = " (11 bytes). Each value adds 4 bytes: its two quotes plus
  // the ", " separator.
  std::size_t size = name.size() + 16;
  for (const std::string& value : values) size += value.size() + 4;
  std::string line;
  line.reserve(size);
  line.append("strlist ").append(name).append(" = ");
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) line += ", ";
    line.append("\"").append(values[i]).append("\"");
  }
  return line;
}

// Joins the fixed box_manager path list with bare commas, each path quoted; the list is never
// empty, so there is no NULL case.
std::string box_manager_declaration() {
  std::string line = "strlist box_manager = ";
  for (std::size_t i = 0; i < box_manager.size(); ++i) {
    if (i != 0) line += ',';
    line.append("\"").append(box_manager[i]).append("\"");
  }
  return line;
}

// "/root/.box/<box>" for root, else "/home/<user>/.box/<box>".
std::string box_base(const BoxItem& box) {
  // Root boxes live under /root. For example, user "u1" with box "b" gives "/home/u1/.box/b".
  if (box.username == "root") return "/root/.box/" + box.box_name;
  return "/home/" + box.username + "/.box/" + box.box_name;
}

// Appends the rules of one box, each followed by a newline.
void append_box_rules(const BoxItem& box, std::string& out) {
  const std::string base = box_base(box);
  // A hidden box gets only the seven hidden rules, and the visible set is skipped entirely.
  if (box.hide) {
    for (const RuleTemplate& rule : hidden_box_rules) {
      out.append(rule.head).append(base).append(rule.tail).append("\n");
    }
    return;
  }
  for (const RuleTemplate& rule : visible_box_rules) {
    if (rule.head.empty()) {
      // The owner rule names the user as subject. For example: allow "u1" * "/home/u1/.box/b" dir
      // {show} if ($boxctl).
      out.append("allow \"").append(box.username).append("\" * \"");
    } else {
      out.append(rule.head);
    }
    out.append(base).append(rule.tail).append("\n");
  }
}

// The rules of every box and the closing "/etc/tarpa/policy" rule, joined with newlines.
std::string box_rules(const std::vector<BoxItem>& boxes) {
  // This is only a capacity estimate for reserve; output longer than it still grows the string
  // normally.
  constexpr std::size_t longest_template = 100;
  std::size_t size = tarpa_policy_rule.size();
  for (const BoxItem& box : boxes) {
    size += visible_box_rules.size() *
            (longest_template + 2 * box.username.size() + box.box_name.size() + 16);
  }
  std::string out;
  out.reserve(size);
  // Every box line ends in a newline, so the closing rule starts on its own line.
  for (const BoxItem& box : boxes) append_box_rules(box, out);
  out.append(tarpa_policy_rule);
  return out;
}

}  // namespace

void render_variable(const Variable& variable, CompileContext& context) {
  // Dispatches on the variant's kind at compile time. Kinds not matched by any branch add nothing.
  std::visit(
      [&](const auto& value) {
        using Kind = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Kind, vars::Uid>) {
          context.declarations.push_back(uid_declaration(variable.name, value.value));
        } else if constexpr (std::is_same_v<Kind, vars::Username> ||
                             std::is_same_v<Kind, vars::Kmod> || std::is_same_v<Kind, vars::Path> ||
                             std::is_same_v<Kind, vars::Package> ||
                             std::is_same_v<Kind, vars::PathPackage>) {
          context.declarations.push_back(strlist_declaration(variable.name, value.value));
        } else if constexpr (std::is_same_v<Kind, vars::Box>) {
          // Box lists produce nothing unless boxctl is enabled in the context. Each enabled Box
          // variable adds its own box_manager declaration.
          if (!context.boxctl_enabled) return;
          context.declarations.push_back(box_manager_declaration());
          // All of the box's rules are pushed as one element, joined internally by newlines.
          context.rule_lines.push_back(box_rules(value.value));
        }
        // Pvid, Netcard, Func, Text, Integer and Boolean declare nothing.
      },
      variable.value);
}

void render_protected_users(const Module& module, CompileContext& context) {
  const Variable* variable = nullptr;
  for (const Variable& candidate : module.variables) {
    // Only the first variable with this name is used; any later one with the same name is ignored.
    if (candidate.name == "user_protect") {
      variable = &candidate;
      break;
    }
  }
  if (variable == nullptr) return;
  const auto* users = std::get_if<vars::Username>(&variable->value);
  // A user_protect variable of any kind other than a user name list yields no rules.
  if (users == nullptr) return;

  for (const std::string& user : users->value) {
    const std::string home = user == "root" ? std::string("/root/.box") : "/home/" + user + "/.box";
    for (const RuleTemplate& rule : protected_user_rules) {
      std::string line;
      line.reserve(rule.head.size() + home.size() + rule.tail.size());
      line.append(rule.head).append(home).append(rule.tail);
      context.rule_lines.push_back(std::move(line));
    }
  }
}

}  // namespace trelis
