/*
 * Turns a module's variables into policy text: declarations of uid and string lists, the rules of
 * each box in a box list, and the rules that guard each protected user's box directory. Each rule
 * is a fixed head and tail placed around a path built from the user name and box name, where only
 * "root" maps to /root and every other name maps to /home/<user>. declare_variable and
 * write_variable_rules take the box-module switch, and box-list output appears only while it is
 * on. write_protected_user_rules ignores that switch. The three templates are instantiated here
 * for JoinedElements and ElementList only.
 */
#include "compiler/variable_rendering.hpp"

#include "compiler/text_out.hpp"

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace trelis {

namespace {

// A built-in rule: head + path + tail.
struct RuleTemplate {
  // Text written before the path. In visible_box_rules an empty head makes append_box_rules write
  // the owner's allow rule instead.
  std::string_view head;
  std::string_view tail;
};

// The rules for a box whose hide flag is set, written in this order for each such box.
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
// The rules for a visible box. The second and fifth entries both render as allow "<user>" *
// "<base>" dir {show}.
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

// Written once at the end of every box-list element, even for an empty list, and carries no
// trailing newline.
constexpr std::string_view tarpa_policy_rule =
    R"(allow * $box_manager "/etc/tarpa/policy" file {read} if ($boxctl))";

// The rules for each protected user. Their path is the user's .box directory with no box name, so
// each tail starts with "/" for entries under it or with a bare quote for the directory itself.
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
template <class Out>
void declare_uids(Out& out, const std::string& name, const std::vector<std::int32_t>& values) {
  // Each declaration starts its own element, and the appends below fill it.
  out.element();
  out.append("intlist ");
  out.append(name);
  if (values.empty()) {
    out.append("= NULL");
    return;
  }
  out.append(" = ");
  // Values are separated by ", " with nothing after the last one, so {0, -1, 2147483647} gives "0,
  // -1, 2147483647".
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) out.append(", ");
    append_number(out, values[i]);
  }
}

// "strlist <name> = NULL" or "strlist <name> = "a", "b"".
template <class Out>
void declare_strings(Out& out, const std::string& name, const std::vector<std::string>& values) {
  out.element();
  out.append("strlist ");
  out.append(name);
  if (values.empty()) {
    out.append(" = NULL");
    return;
  }
  out.append(" = ");
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The first value opens with a quote and later ones with `, "`, so {"alice","bob"} gives
    // "alice", "bob". Values are appended as they are, so an embedded quote or backslash passes
    // straight through.
    out.append(i == 0 ? "\"" : ", \"");
    out.append(values[i]);
    out.append("\"");
  }
}

template <class Out>
void declare_box_manager(Out& out) {
  out.element();
  // box_manager is a fixed non-empty array, so no NULL form is needed. Its entries are separated
  // by a comma with no space, unlike declare_strings.
  out.append("strlist box_manager = ");
  for (std::size_t i = 0; i < box_manager.size(); ++i) {
    out.append(i == 0 ? "\"" : ",\"");
    out.append(box_manager[i]);
    out.append("\"");
  }
}

// "/root/.box/<box>" for root, else "/home/<user>/.box/<box>".
template <class Out>
void append_box_base(Out& out, const BoxItem& box) {
  // Only the exact name "root" takes /root, so a name like "rooty" still goes under /home.
  if (box.username == "root") {
    out.append("/root/.box/");
  } else {
    out.append("/home/");
    out.append(box.username);
    out.append("/.box/");
  }
  out.append(box.box_name);
}

// The rules of one box, each followed by a newline.
template <class Out>
void append_box_rules(Out& out, const BoxItem& box) {
  if (box.hide) {
    for (const RuleTemplate& rule : hidden_box_rules) {
      out.append(rule.head);
      append_box_base(out, box);
      out.append(rule.tail);
      out.append("\n");
    }
    // Returns here so a hidden box gets none of the visible rules.
    return;
  }
  for (const RuleTemplate& rule : visible_box_rules) {
    // For an empty head the box's user becomes the subject, so user "user1" gives `allow "user1" *
    // "` before the base path.
    if (rule.head.empty()) {
      out.append("allow \"");
      out.append(box.username);
      out.append("\" * \"");
    } else {
      out.append(rule.head);
    }
    append_box_base(out, box);
    out.append(rule.tail);
    out.append("\n");
  }
}

// "/root/.box" for root, else "/home/<user>/.box" (no trailing slash).
template <class Out>
void append_protected_home(Out& out, const std::string& user) {
  // Same root test as append_box_base, but without a box name or trailing slash.
  if (user == "root") {
    out.append("/root/.box");
  } else {
    out.append("/home/");
    out.append(user);
    out.append("/.box");
  }
}

}  // namespace

template <class Out>
void declare_variable(const Variable& variable, bool boxctl_enabled, Out& out) {
  // std::visit picks the branch at compile time from the variant's active type. A type with no
  // matching branch compiles to an empty body and writes nothing, not even an element.
  std::visit(
      [&](const auto& value) {
        using Kind = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Kind, vars::Uid>) {
          declare_uids(out, variable.name, value.value);
        } else if constexpr (std::is_same_v<Kind, vars::Username> ||
                             std::is_same_v<Kind, vars::Kmod> || std::is_same_v<Kind, vars::Path> ||
                             std::is_same_v<Kind, vars::Package> ||
                             std::is_same_v<Kind, vars::PathPackage>) {
          declare_strings(out, variable.name, value.value);
        } else if constexpr (std::is_same_v<Kind, vars::Box>) {
          // The box items themselves are never declared; only the fixed manager list is, once per
          // box-list variable.
          if (boxctl_enabled) declare_box_manager(out);
        }
        // Pvid, Netcard, Func, Text, Integer and Boolean declare nothing.
      },
      variable.value);
}

template <class Out>
void write_variable_rules(const Variable& variable, bool boxctl_enabled, Out& out) {
  const auto* boxes = std::get_if<vars::Box>(&variable.value);
  // Non-box variables, or a disabled box module, return before element(), so no empty element is
  // left behind.
  if (boxes == nullptr || !boxctl_enabled) return;
  // Every box shares this one element, and each box's lines end in a newline before the closing
  // policy rule. A hidden root box plus a visible box therefore give 7 + 9 + 1 = 17 lines.
  out.element();
  for (const BoxItem& box : boxes->value) append_box_rules(out, box);
  out.append(tarpa_policy_rule);
}

template <class Out>
void write_protected_user_rules(const Module& module, Out& out) {
  // Only the first variable named user_protect is used, whatever its kind, even when a later one
  // is a user-name list.
  const Variable* variable = nullptr;
  for (const Variable& candidate : module.variables) {
    if (candidate.name == "user_protect") {
      variable = &candidate;
      break;
    }
  }
  if (variable == nullptr) return;
  const auto* users = std::get_if<vars::Username>(&variable->value);
  // A user_protect variable of any other kind writes nothing.
  if (users == nullptr) return;

  // Users are taken in list order and duplicates are kept. Every rule is a separate element, so n
  // users give 12n elements, and an empty name yields /home//.box.
  for (const std::string& user : users->value) {
    for (const RuleTemplate& rule : protected_user_rules) {
      out.element();
      out.append(rule.head);
      append_protected_home(out, user);
      out.append(rule.tail);
    }
  }
}

// These explicit instantiations let the templates stay defined in this file while callers use them
// with either output type.
template void declare_variable(const Variable&, bool, JoinedElements&);
template void declare_variable(const Variable&, bool, ElementList&);
template void write_variable_rules(const Variable&, bool, JoinedElements&);
template void write_variable_rules(const Variable&, bool, ElementList&);
template void write_protected_user_rules(const Module&, JoinedElements&);
template void write_protected_user_rules(const Module&, ElementList&);

}  // namespace trelis
