/*
 * Tests that build_context, render_text and text_elements turn a Policy into its text: a
 * #@NAMESPACE header of scene settings, a #@VARIABLES list with one dynamic bool per module
 * followed by that module's variables, and a #@RULES part with one framed section per module. The
 * compile helper checks each rendered text against its elements, so every text test also covers
 * text_elements. Other tests cover the change lists that a build records for flagged modules, the
 * debug form of those records, and how the top-level "boxctl" module switches what modules of type
 * "boxctl" write.
 */
#include "compiler/compiler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/compiler_documents.hpp"

namespace trelis {
namespace {

using testing::box_list;
using testing::make_module;
using testing::make_policy;
using testing::make_rule;
using testing::user_protect;

// The text of render_text, checked against its elements joined as the text joins them.
std::string compile(const Policy& policy) {
  // One context feeds both render_text and text_elements, so the comparison below checks only how
  // the text is joined.
  const CompileContext context = build_context(policy);
  std::string text = render_text(context);
  TextElements elements = text_elements(context);
  // Joins with "\n" between lines and none after the last. Elements that start with "\n" are what
  // produce the blank lines in the text.
  auto joined = [](const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i == 0 ? "" : "\n") + lines[i];
    return out;
  };
  // The "#@VARIABLES" marker is not added here, so it must come from the declarations themselves.
  EXPECT_EQ(
      "#@NAMESPACE\n" + joined(elements.declarations) + "\n#@RULES\n" + joined(elements.rule_lines),
      text);
  return text;
}

// The example scene "demo" with its one module "net".
Policy worked_example() {
  // Module type "netctl" under key "net" gives the section "demo_net" and the guard variable
  // "net", which the rule's func tests as $net.
  Module net = make_module("netctl");
  net.interactive = Interactive::Notice;
  net.rules.push_back(make_rule("*", "tools", {"read", "exec"}, "if ($net) && check(@@hosts@@)"));
  // A rule with no permissions. The expected text has no deny line, so it is dropped although its
  // operation differs.
  PolicyRule skipped = make_rule("*", "tools", {});
  skipped.operation = "deny";
  net.rules.push_back(skipped);
  // The func variable "hosts" is not declared in the expected text; it only fills @@hosts@@ with
  // "a,b". The empty Uid list is written as NULL.
  net.variables = {
      {"tools", vars::Path{{"/usr/bin/ping", "/usr/bin/ssh"}}},
      {"ids", vars::Uid{{0, 1000}}},
      {"hosts", vars::Func{{"a", "b"}}},
      {"none", vars::Uid{{}}},
  };
  return make_policy({{"net", net}});
}

// Notice gives "interactive = 2" in the module's section, while the namespace keeps the policy's
// own interactive value, 0.
TEST(CompilerTest, WorkedExampleCompilesToItsText) {
  EXPECT_EQ(compile(worked_example()), R"(#@NAMESPACE
string name = demo
int priority = 5
bool audit = false
int interactive = 0
string module_name = demo
#@VARIABLES
dynamic bool net = true
strlist tools = "/usr/bin/ping", "/usr/bin/ssh"
intlist ids = 0, 1000
intlist none= NULL
#@RULES

# rules start: netctl

%SECTION demo_net
interactive = 2
module_name = demo
allow * * $tools file {read,exec} if ($net) && check("a,b")

%ENDSEC
# rules end: netctl
)");
}

// Change lists are filled only from the section_changed and enable_dyn_changed flags, not from the
// content of the document.
TEST(CompilerTest, WorkedExampleRecordsNoChangesUntilFlagged) {
  Policy policy = worked_example();
  CompileContext unflagged = build_context(policy);
  EXPECT_TRUE(unflagged.changes.section_updates.empty());
  EXPECT_TRUE(unflagged.changes.dynamic_updates.empty());

  policy.modules[0].module.section_changed = true;
  policy.modules[0].module.enable_dyn_changed = true;
  CompileContext flagged = build_context(policy);
  // A section update pairs the scene with the section name (scene + "_" + key). A dynamic update
  // pairs the scene with the module key and its enabled state.
  EXPECT_EQ(flagged.changes.section_updates, (std::vector<UpdatedSection>{{"demo", "demo_net"}}));
  EXPECT_EQ(flagged.changes.dynamic_updates,
            (std::vector<UpdatedDynamicVariable>{{"demo", "net", true}}));
  // The flags change only the change lists, never the text.
  EXPECT_EQ(compile(policy), compile(worked_example()));
}

// With no modules there is no top-level "boxctl" module, so the switch is off. The header still
// has every field, and both marker lines follow with nothing between them.
TEST(CompilerTest, DocumentWithoutModules) {
  Policy policy = make_policy();
  policy.scene = "plain";
  // The policy's addon does not appear in the text: module_name takes the scene "plain".
  policy.addon = "ignored addon";
  policy.priority = -3;
  policy.audit = true;
  // Authorize is written as 1 in the namespace header.
  policy.interactive = Interactive::Authorize;
  CompileContext context = build_context(policy);
  EXPECT_FALSE(context.boxctl_enabled);
  EXPECT_TRUE(context.changes.section_updates.empty());
  EXPECT_TRUE(context.changes.dynamic_updates.empty());
  EXPECT_EQ(render_text(context), R"(#@NAMESPACE
string name = plain
int priority = -3
bool audit = true
int interactive = 1
string module_name = plain
#@VARIABLES
#@RULES
)");
}

// A nested module's declaration follows its parent's and precedes the parent's variables; its
// section precedes the parent's; two blank lines separate sections; modules keep document order.
TEST(CompilerTest, NestedModulesAndSectionOrder) {
  Module inner = make_module("inner_t", false);
  inner.variables.push_back({"q", vars::Path{{"/q"}}});
  Module outer = make_module("outer_t");
  outer.modules.push_back({"inner", inner});
  outer.variables.push_back({"p", vars::Path{{"/p"}}});
  Module last = make_module("last_t");
  // A module's addon, when set, replaces the scene in its module_name line. The nested and outer
  // modules, which have no addon, keep "demo".
  last.addon = "last addon";
  Policy policy = make_policy({{"outer", outer}, {"last", last}});

  EXPECT_EQ(compile(policy), R"(#@NAMESPACE
string name = demo
int priority = 5
bool audit = false
int interactive = 0
string module_name = demo
#@VARIABLES
dynamic bool outer = true
dynamic bool inner = false
strlist q = "/q"
strlist p = "/p"
dynamic bool last = true
#@RULES

# rules start: inner_t

%SECTION demo_inner
module_name = demo

%ENDSEC
# rules end: inner_t


# rules start: outer_t

%SECTION demo_outer
module_name = demo

%ENDSEC
# rules end: outer_t


# rules start: last_t

%SECTION demo_last
module_name = last addon

%ENDSEC
# rules end: last_t
)");
}

// Updates are listed parent before child, the reverse of the order in which sections are written.
// "quiet" records nothing, and "other" records only the section of its nested module.
TEST(CompilerTest, ChangeListsFollowTheWalk) {
  Module inner = make_module("t", false);
  inner.section_changed = true;
  inner.enable_dyn_changed = true;
  Module outer = make_module("t");
  outer.section_changed = true;
  outer.enable_dyn_changed = true;
  outer.modules.push_back({"inner", inner});
  Module other = make_module("t");
  other.modules.push_back({"inner", make_module("t")});
  other.modules[0].module.section_changed = true;  // same key, other parent: same section name
  Module quiet = make_module("t");
  Policy policy = make_policy({{"outer", outer}, {"quiet", quiet}, {"other", other}});

  const CompileContext context = build_context(policy);
  // The section name comes from the scene and key alone, so two nested modules under different
  // parents both give "demo_inner" and it is listed twice.
  EXPECT_EQ(context.changes.section_updates, (std::vector<UpdatedSection>{
                                                 {"demo", "demo_outer"},
                                                 {"demo", "demo_inner"},
                                                 {"demo", "demo_inner"},
                                             }));
  // The value recorded is each module's enabled state: true for the outer module, false for its
  // nested one.
  EXPECT_EQ(context.changes.dynamic_updates, (std::vector<UpdatedDynamicVariable>{
                                                 {"demo", "outer", true},
                                                 {"demo", "inner", false},
                                             }));
}

// Two builds of one policy give equal text, and sections follow document order rather than key
// order: "b" comes before "a".
TEST(CompilerTest, SameDocumentCompilesToTheSameBytes) {
  Policy policy = make_policy({{"b", make_module("t")}, {"a", make_module("t")}});
  const std::string first = compile(policy);
  EXPECT_EQ(first, compile(policy));
  EXPECT_LT(first.find("%SECTION demo_b"), first.find("%SECTION demo_a"));
}

TEST(CompilerTest, DebugForms) {
  struct Row {
    std::string name;
    std::string debug;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"section", UpdatedSection{"demo", "demo_net"}.debug(),
       R"(UpdatedSection { scene: "demo", name: "demo_net" })"},
      {"dynamic true", UpdatedDynamicVariable{"demo", "boxctl", true}.debug(),
       R"(UpdatedDynamicVariable { scene: "demo", name: "boxctl", value: true })"},
      {"dynamic false", UpdatedDynamicVariable{"demo", "net", false}.debug(),
       R"(UpdatedDynamicVariable { scene: "demo", name: "net", value: false })"},
      {"escapes", UpdatedSection{"q\"b\\t\tr\rn\n", std::string("z\0c\x01\x1f\x7f", 6)}.debug(),
       R"(UpdatedSection { scene: "q\"b\\t\tr\rn\n", name: "z\0c\u{1}\u{1f}\u{7f}" })"},
      {"empty", UpdatedDynamicVariable{"", "", false}.debug(),
       R"(UpdatedDynamicVariable { scene: "", name: "", value: false })"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.debug, row.expected);
  }
}

// A scene "box" with the module "boxctl": one visible box, one hidden box of root, one
// protected user and one ordinary rule, in the order the section writes them.
TEST(CompilerTest, BoxSceneCompilesToItsText) {
  // The module's func "if ($boxctl)" is appended to every line that the box list and protected
  // users generate, as well as to its own rule.
  Module boxctl = make_module("boxctl");
  boxctl.interactive = Interactive::Authorize;
  boxctl.rules.push_back(make_rule("*", "tools", {"read"}, "if ($boxctl)"));
  // One box of "user1" that is visible and one of "root" that is hidden. The box list is declared
  // as the box_manager strlist, and the protected users as user_protect.
  boxctl.variables = {
      box_list({{"user1", "work", false}, {"root", "vault", true}}),
      user_protect({"alice"}),
  };
  Policy policy = make_policy({{"boxctl", boxctl}});
  policy.scene = "box";

  // Expected order in the section: the lines for each box, one line reading the policy path, the
  // module's own rule, then the lines for each protected user.
  EXPECT_EQ(compile(policy), R"(#@NAMESPACE
string name = box
int priority = 5
bool audit = false
int interactive = 0
string module_name = box
#@VARIABLES
dynamic bool boxctl = true
strlist box_manager = "/usr/bin/quandel","/usr/bin/morrick","/usr/bin/tessil","/usr/bin/parvon","/usr/bin/set","/usr/bin/lindrow","/usr/sbin/gasker","/usr/sbin/fenwold","/usr/sbin/userdel","/usr/bin/rsync","/usr/sbin/lightdm","/usr/sbin/userdel","/opt/appdata/norvane-data-cleaner/overlay-clean/bin/overlay-clean-daemon","/opt/appdata/norvane-data-cleaner/overlay-clean/bin/overlay-handle-daemon","/opt/appdata/norvane-data-cleaner/overlay-clean/bin/lindrow"
strlist user_protect = "alice"
#@RULES

# rules start: boxctl

%SECTION box_boxctl
interactive = 1
module_name = box
disallow * * "/home/user1/.box/work" dir {show} if ($boxctl)
allow "user1" * "/home/user1/.box/work" dir {show} if ($boxctl)
disallow * * "/home/user1/.box/work" dir {rename, rmdir, unlink} if ($boxctl)
allow * $box_manager "/home/user1/.box/work" dir {show, rename, rmdir, unlink} if ($boxctl)
allow "user1" * "/home/user1/.box/work" dir {show} if ($boxctl)
disallow * tansel "/home/user1/.box/work/.data" dir {truncate, unlink, rename} if ($boxctl)
disallow * tansel "/home/user1/.box/work/.box_ecrypt.conf" file {truncate, unlink, rename} if ($boxctl)
allow * $box_manager "/home/user1/.box/work/.data" dir {write, truncate, unlink, rename} if ($boxctl)
allow * $box_manager "/home/user1/.box/work/.box_ecrypt.conf" file {write, truncate, unlink, rename} if ($boxctl)
disallow * * "/root/.box/vault/*" dir {read, write, rename, rmdir, unlink} if ($boxctl)
disallow * * "/root/.box/vault/*" file {show, read, write, rename, truncate, unlink} if ($boxctl)
allow * $box_manager "/root/.box/vault/*" dir {show, read, write, rename, rmdir, unlink} if ($boxctl)
allow * $box_manager "/root/.box/vault/*" file {show, read, write, rename, truncate, unlink} if ($boxctl)
allow * tansel "/root/.box/vault/.data" dir {show, read} if ($boxctl)
allow * tansel "/root/.box/vault/.box_ecrypt.conf" file {show, read, rename} if ($boxctl)
allow * tansel "/root/.box/vault" dir {read} if ($boxctl)
allow * $box_manager "/etc/tarpa/policy" file {read} if ($boxctl)
allow * * $tools file {read} if ($boxctl)
allow * $box_manager "/home/alice/.box/*" dir {show} if ($boxctl)
allow * $box_manager "/home/alice/.box/*" file {show, open, read, write, unlink, getattr, getxattr} if ($boxctl)
allow * $box_manager "/home/alice/.box/.globalkey" file {show, read, write, truncate, unlink, rename} if ($boxctl)
allow * tansel "/home/alice/.box/.globalkey" file {show, read} if ($boxctl)
disallow * * "/home/alice/.box/.globalkey" file {show, read, write, truncate, unlink, rename} if ($boxctl)
allow * $box_manager "/home/alice/.box/.box-key.txt" file {show, read, write, truncate, unlink, rename} if ($boxctl)
allow * tansel "/home/alice/.box/.box-key.txt" file {show, read} if ($boxctl)
disallow * * "/home/alice/.box/.box-key.txt" file {show, read, write, truncate, unlink, rename} if ($boxctl)
disallow * * "/home/alice/.box" dir {read, write, unlink, rmdir, rename} if ($boxctl)
allow * "tansel" "/home/alice/.box" dir {show, read} if ($boxctl)
allow * $box_manager "/home/alice/.box" dir {show, read, write, unlink, rmdir, rename} if ($boxctl)
allow * "/usr/sbin/zorvd" "/home/alice/.box/*" dir {show, read, write, unlink, rmdir, rename} if ($boxctl)

%ENDSEC
# rules end: boxctl
)");
}

// Whether `line` is one whole element of `lines`.
bool holds_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Detects the box-list rules by the policy-path line, which the box list writes even when it holds
// no boxes.
bool holds_box_rules(const std::vector<std::string>& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("/etc/tarpa/policy") != std::string::npos;
  });
}

// Which of a box module's parts are written, by the state of the top-level "boxctl" module.
TEST(CompilerTest, BoxModuleSwitch) {
  // Each row adds modules beside the box module under key "box" and the plain module under key
  // "plain"; both of those have one ordinary rule.
  struct Row {
    std::string name;
    std::vector<NamedModule> extra;  // modules beside the one of type "boxctl" under key "box"
    bool enabled;                    // the expected `boxctl_enabled`
  };
  // A "boxctl" key on a nested module does not count as the switch; only a top-level key does.
  Module nested_boxctl = make_module("other");
  nested_boxctl.modules.push_back({"boxctl", make_module("boxctl", true)});
  // Only the key "boxctl" and the enabled flag decide the switch; the type of that module ("x"
  // here) does not matter.
  const std::vector<Row> rows = {
      {"boxctl enabled", {{"boxctl", make_module("x", true)}}, true},
      {"boxctl disabled", {{"boxctl", make_module("x", false)}}, false},
      {"boxctl absent", {}, false},
      {"only a nested boxctl", {{"outer", nested_boxctl}}, false},
  };
  const std::string ordinary = "allow * * $o file {read} ";
  const std::string protection =
      R"(allow * tansel "/home/alice/.box/.globalkey" file {show, read} if ($boxctl))";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Module box = make_module("boxctl");
    box.rules.push_back(make_rule("*", "o", {"read"}));
    box.variables = {box_list({}), user_protect({"alice"})};
    Module plain = make_module("plain");
    plain.rules.push_back(make_rule("*", "o", {"read"}));
    plain.variables = {box_list({})};
    std::vector<NamedModule> modules = row.extra;
    modules.push_back({"box", box});
    modules.push_back({"plain", plain});

    const Policy policy = make_policy(modules);
    EXPECT_EQ(build_context(policy).boxctl_enabled, row.enabled);
    const TextElements context = text_elements(build_context(policy));
    // The box module's ordinary rules and every box list follow the switch; protected users and
    // the rules of other module types do not.
    EXPECT_EQ(std::count(context.rule_lines.begin(), context.rule_lines.end(), ordinary),
              row.enabled ? 2 : 1);
    EXPECT_EQ(holds_box_rules(context.rule_lines), row.enabled);
    // Box lists are declared in every module that holds one, the plain module included, and only
    // while the switch is on.
    EXPECT_EQ(std::count_if(context.declarations.begin(), context.declarations.end(),
                            [](const std::string& line) {
                              return line.starts_with("strlist box_manager = ");
                            }),
              row.enabled ? 2 : 0);
    // Protected-user lines and their declaration are written whatever the switch state.
    EXPECT_TRUE(holds_line(context.rule_lines, protection));
    EXPECT_TRUE(holds_line(context.declarations, R"(strlist user_protect = "alice")"));
  }
}

// A user_protect variable in a module of another type writes no rule lines. A module with no rules
// writes no interactive line.
TEST(CompilerTest, ProtectedUsersOnlyInModulesOfTypeBoxctl) {
  Module module = make_module("notbox");
  module.variables = {user_protect({"alice"})};
  const Policy policy = make_policy({{"boxctl", make_module("boxctl")}, {"m", module}});
  EXPECT_EQ(text_elements(build_context(policy)).rule_lines, (std::vector<std::string>{
                                                                 "\n# rules start: boxctl",
                                                                 "\n%SECTION demo_boxctl",
                                                                 "module_name = demo",
                                                                 "\n%ENDSEC",
                                                                 "# rules end: boxctl\n",
                                                                 "\n# rules start: notbox",
                                                                 "\n%SECTION demo_m",
                                                                 "module_name = demo",
                                                                 "\n%ENDSEC",
                                                                 "# rules end: notbox\n",
                                                             }));
}

}  // namespace
}  // namespace trelis
