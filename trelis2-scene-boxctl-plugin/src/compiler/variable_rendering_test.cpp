/*
 * Checks the renderers against exact expected text, using ElementList so each element can be
 * compared as one string. Rendered runs every variable through both declare_variable and
 * write_variable_rules and keeps declarations and rules in separate lists, so a test can assert
 * that either one is empty. Table-driven tests cover each variable kind, hidden and visible boxes
 * for root and other users, the box module switched off, repeated box lists, and which
 * user_protect variable gets rendered.
 */
#include "compiler/variable_rendering.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/text_out.hpp"
#include "support/compiler_documents.hpp"

namespace trelis {
namespace {

using testing::box_list;
using testing::make_module;
using testing::user_protect;

// What the renderers write, element by element, with the box module switched as given.
class Rendered {
 public:
  explicit Rendered(bool boxctl_enabled) : boxctl_enabled_(boxctl_enabled) {}
  // A variable at its two points of the module walk: its declaration and its rules.
  void variable(const Variable& variable) {
    // Both renderers see every variable, as in the module walk, so a test can confirm that a kind
    // writes to one list and not the other.
    declare_variable(variable, boxctl_enabled_, declarations_);
    write_variable_rules(variable, boxctl_enabled_, rules_);
  }
  // Protected-user rules go into the same rules list, and the switch is not passed because that
  // renderer takes none.
  void protected_users(const Module& module) { write_protected_user_rules(module, rules_); }
  const std::vector<std::string>& declarations() const { return declarations_.elements; }
  const std::vector<std::string>& rule_lines() const { return rules_.elements; }

 private:
  bool boxctl_enabled_;
  ElementList declarations_;
  ElementList rules_;
};

// The declaration every box list is expected to write: the fifteen box_manager entries in array
// order, joined by "," with no space, including both userdel entries.
const std::string box_manager_line =
    R"(strlist box_manager = "/usr/bin/quandel","/usr/bin/morrick","/usr/bin/tessil",)"
    R"("/usr/bin/parvon","/usr/bin/set","/usr/bin/lindrow","/usr/sbin/gasker","/usr/sbin/fenwold",)"
    R"("/usr/sbin/userdel","/usr/bin/rsync","/usr/sbin/lightdm","/usr/sbin/userdel",)"
    R"("/opt/appdata/norvane-data-cleaner/overlay-clean/bin/overlay-clean-daemon",)"
    R"("/opt/appdata/norvane-data-cleaner/overlay-clean/bin/overlay-handle-daemon",)"
    R"("/opt/appdata/norvane-data-cleaner/overlay-clean/bin/lindrow")";

// Must match tarpa_policy_rule, the last line of every box-list rule element.
const std::string tarpa_rule =
    R"(allow * $box_manager "/etc/tarpa/policy" file {read} if ($boxctl))";

TEST(VariableRenderingTest, DeclarationsByKind) {
  struct Row {
    std::string name;
    Variable variable;
    std::vector<std::string> expected;
  };
  // Each row expects at most one declaration. The kinds with no declaring branch expect an empty
  // list, and the uid row covers a negative value and the int32 maximum.
  const std::vector<Row> rows = {
      {"empty uid", {"ids", vars::Uid{}}, {"intlist ids= NULL"}},
      {"uid", {"ids", vars::Uid{{0, -1, 2147483647}}}, {"intlist ids = 0, -1, 2147483647"}},
      {"empty username", {"u", vars::Username{}}, {"strlist u = NULL"}},
      {"username", {"u", vars::Username{{"alice", "bob"}}}, {R"(strlist u = "alice", "bob")"}},
      {"kmod", {"k", vars::Kmod{{"ext4"}}}, {R"(strlist k = "ext4")"}},
      {"empty path", {"p", vars::Path{}}, {"strlist p = NULL"}},
      {"path", {"p", vars::Path{{"/a", "/b c"}}}, {R"(strlist p = "/a", "/b c")"}},
      {"package", {"pk", vars::Package{{"vim"}}}, {R"(strlist pk = "vim")"}},
      {"empty path_package", {"pp", vars::PathPackage{}}, {"strlist pp = NULL"}},
      {"path_package", {"pp", vars::PathPackage{{"x", ""}}}, {R"(strlist pp = "x", "")"}},
      {"value copied unescaped", {"p", vars::Path{{R"(a"b\c)"}}}, {R"(strlist p = "a"b\c")"}},
      {"pvid", {"v", vars::Pvid{{Pvid{1, 2, 3, "s", "n"}}}}, {}},
      {"netcard", {"n", vars::Netcard{{Netcard{"eth0", NetcardType::Netcard}}}}, {}},
      {"func", {"f", vars::Func{{"a"}}}, {}},
      {"text", {"t", vars::Text{"x"}}, {}},
      {"integer", {"i", vars::Integer{7}}, {}},
      {"boolean", {"b", vars::Boolean{true}}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The switch is on, but none of these kinds is a box list, so rule_lines must stay empty.
    Rendered rendered(true);
    rendered.variable(row.variable);
    EXPECT_EQ(rendered.declarations(), row.expected);
    EXPECT_TRUE(rendered.rule_lines().empty());
  }
}

TEST(VariableRenderingTest, BoxManagerHoldsFifteenPrograms) {
  // Pins both copies of the userdel path at indices 8 and 11, so they stay in the declared list.
  ASSERT_EQ(box_manager.size(), 15u);
  EXPECT_EQ(box_manager[8], "/usr/sbin/userdel");
  EXPECT_EQ(box_manager[11], "/usr/sbin/userdel");
}

// Puts "\n" between lines with none at the end, which rebuilds one box-list element whose final
// policy rule has no newline.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

// The nine lines for a visible box "work" of user1. The owner's show rule appears at the second
// and fifth positions.
const std::vector<std::string> visible_work_rules = {
    R"(disallow * * "/home/user1/.box/work" dir {show} if ($boxctl))",
    R"(allow "user1" * "/home/user1/.box/work" dir {show} if ($boxctl))",
    R"(disallow * * "/home/user1/.box/work" dir {rename, rmdir, unlink} if ($boxctl))",
    R"(allow * $box_manager "/home/user1/.box/work" dir {show, rename, rmdir, unlink} if ($boxctl))",
    R"(allow "user1" * "/home/user1/.box/work" dir {show} if ($boxctl))",
    R"(disallow * tansel "/home/user1/.box/work/.data" dir {truncate, unlink, rename} if ($boxctl))",
    R"(disallow * tansel "/home/user1/.box/work/.box_ecrypt.conf" file {truncate, unlink, rename} if ($boxctl))",
    R"(allow * $box_manager "/home/user1/.box/work/.data" dir {write, truncate, unlink, rename} if ($boxctl))",
    R"(allow * $box_manager "/home/user1/.box/work/.box_ecrypt.conf" file {write, truncate, unlink, rename} if ($boxctl))",
};

// The seven lines for root's hidden box "vault". Only the last line uses the bare box directory
// without a suffix.
const std::vector<std::string> hidden_vault_rules = {
    R"(disallow * * "/root/.box/vault/*" dir {read, write, rename, rmdir, unlink} if ($boxctl))",
    R"(disallow * * "/root/.box/vault/*" file {show, read, write, rename, truncate, unlink} if ($boxctl))",
    R"(allow * $box_manager "/root/.box/vault/*" dir {show, read, write, rename, rmdir, unlink} if ($boxctl))",
    R"(allow * $box_manager "/root/.box/vault/*" file {show, read, write, rename, truncate, unlink} if ($boxctl))",
    R"(allow * tansel "/root/.box/vault/.data" dir {show, read} if ($boxctl))",
    R"(allow * tansel "/root/.box/vault/.box_ecrypt.conf" file {show, read, rename} if ($boxctl))",
    R"(allow * tansel "/root/.box/vault" dir {read} if ($boxctl))",
};

// Returns a copy of lines with more appended, for building expected outputs from the fixed blocks.
std::vector<std::string> then(std::vector<std::string> lines,
                              const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

TEST(VariableRenderingTest, BoxListRules) {
  struct Row {
    std::string name;
    std::vector<BoxItem> boxes;
    std::vector<std::string> expected;  // the lines of the one rule element
  };
  // "empty list" still expects the policy rule, and "list order" shows boxes are rendered in list
  // order with hidden and visible rules mixed.
  const std::vector<Row> rows = {
      {"empty list", {}, {tarpa_rule}},
      {"visible box", {{"user1", "work", false}}, then(visible_work_rules, {tarpa_rule})},
      {"hidden box of root", {{"root", "vault", true}}, then(hidden_vault_rules, {tarpa_rule})},
      {"list order",
       {{"root", "vault", true}, {"user1", "work", false}},
       then(then(hidden_vault_rules, visible_work_rules), {tarpa_rule})},
      {"rooty is not root",
       {{"rooty", "b", true}},
       {R"(disallow * * "/home/rooty/.box/b/*" dir {read, write, rename, rmdir, unlink} if ($boxctl))",
        R"(disallow * * "/home/rooty/.box/b/*" file {show, read, write, rename, truncate, unlink} if ($boxctl))",
        R"(allow * $box_manager "/home/rooty/.box/b/*" dir {show, read, write, rename, rmdir, unlink} if ($boxctl))",
        R"(allow * $box_manager "/home/rooty/.box/b/*" file {show, read, write, rename, truncate, unlink} if ($boxctl))",
        R"(allow * tansel "/home/rooty/.box/b/.data" dir {show, read} if ($boxctl))",
        R"(allow * tansel "/home/rooty/.box/b/.box_ecrypt.conf" file {show, read, rename} if ($boxctl))",
        R"(allow * tansel "/home/rooty/.box/b" dir {read} if ($boxctl))", tarpa_rule}},
      {"visible box of root",
       {{"root", "r", false}},
       {R"(disallow * * "/root/.box/r" dir {show} if ($boxctl))",
        R"(allow "root" * "/root/.box/r" dir {show} if ($boxctl))",
        R"(disallow * * "/root/.box/r" dir {rename, rmdir, unlink} if ($boxctl))",
        R"(allow * $box_manager "/root/.box/r" dir {show, rename, rmdir, unlink} if ($boxctl))",
        R"(allow "root" * "/root/.box/r" dir {show} if ($boxctl))",
        R"(disallow * tansel "/root/.box/r/.data" dir {truncate, unlink, rename} if ($boxctl))",
        R"(disallow * tansel "/root/.box/r/.box_ecrypt.conf" file {truncate, unlink, rename} if ($boxctl))",
        R"(allow * $box_manager "/root/.box/r/.data" dir {write, truncate, unlink, rename} if ($boxctl))",
        R"(allow * $box_manager "/root/.box/r/.box_ecrypt.conf" file {write, truncate, unlink, rename} if ($boxctl))",
        tarpa_rule}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Rendered rendered(true);
    // The variable's name has no effect, because a box list always declares box_manager rather
    // than its own name.
    rendered.variable({"any_name", vars::Box{row.boxes}});
    EXPECT_EQ(rendered.declarations(), std::vector<std::string>{box_manager_line});
    // All expected lines form a single element, matching the one element() call in
    // write_variable_rules.
    EXPECT_EQ(rendered.rule_lines(), std::vector<std::string>{joined(row.expected)});
  }
}

// With the box module off, a box list yields neither a declaration nor any rules.
TEST(VariableRenderingTest, BoxListIsSilentWhileTheBoxModuleIsOff) {
  Rendered rendered(false);
  rendered.variable(box_list({{"user1", "work", false}}));
  EXPECT_TRUE(rendered.declarations().empty());
  EXPECT_TRUE(rendered.rule_lines().empty());
}

// Two box lists give two declarations and two policy rules, so nothing is deduplicated across
// variables.
TEST(VariableRenderingTest, EveryBoxListDeclaresTheBoxManager) {
  Rendered rendered(true);
  rendered.variable(box_list({}));
  rendered.variable(box_list({}));
  EXPECT_EQ(rendered.declarations(),
            (std::vector<std::string>{box_manager_line, box_manager_line}));
  EXPECT_EQ(rendered.rule_lines(), (std::vector<std::string>{tarpa_rule, tarpa_rule}));
}

// The twelve rules for user alice, in protected_user_rules order, each naming her .box directory
// exactly once.
const std::vector<std::string> alice_rules = {
    R"(allow * $box_manager "/home/alice/.box/*" dir {show} if ($boxctl))",
    R"(allow * $box_manager "/home/alice/.box/*" file {show, open, read, write, unlink, getattr, getxattr} if ($boxctl))",
    R"(allow * $box_manager "/home/alice/.box/.globalkey" file {show, read, write, truncate, unlink, rename} if ($boxctl))",
    R"(allow * tansel "/home/alice/.box/.globalkey" file {show, read} if ($boxctl))",
    R"(disallow * * "/home/alice/.box/.globalkey" file {show, read, write, truncate, unlink, rename} if ($boxctl))",
    R"(allow * $box_manager "/home/alice/.box/.box-key.txt" file {show, read, write, truncate, unlink, rename} if ($boxctl))",
    R"(allow * tansel "/home/alice/.box/.box-key.txt" file {show, read} if ($boxctl))",
    R"(disallow * * "/home/alice/.box/.box-key.txt" file {show, read, write, truncate, unlink, rename} if ($boxctl))",
    R"(disallow * * "/home/alice/.box" dir {read, write, unlink, rmdir, rename} if ($boxctl))",
    R"(allow * "tansel" "/home/alice/.box" dir {show, read} if ($boxctl))",
    R"(allow * $box_manager "/home/alice/.box" dir {show, read, write, unlink, rmdir, rename} if ($boxctl))",
    R"(allow * "/usr/sbin/zorvd" "/home/alice/.box/*" dir {show, read, write, unlink, rmdir, rename} if ($boxctl))",
};

// alice's rules with her home replaced by `home`.
std::vector<std::string> rules_for_home(const std::string& home) {
  std::vector<std::string> rules;
  for (std::string rule : alice_rules) {
    const std::string alice_home = "/home/alice/.box";
    // Every alice rule contains /home/alice/.box exactly once, so find always succeeds and only
    // that prefix is swapped, e.g. for "/root/.box".
    rule.replace(rule.find(alice_home), alice_home.size(), home);
    rules.push_back(rule);
  }
  return rules;
}

TEST(VariableRenderingTest, ProtectedUsers) {
  struct Row {
    std::string name;
    std::vector<Variable> variables;
    std::vector<std::string> expected;
  };
  // The "several users in order" row puts a box list first to show other variables are skipped.
  // The last two rows show that a user_protect of another kind blocks rendering, even with a
  // user-name list after it.
  const std::vector<Row> rows = {
      {"no variables", {}, {}},
      {"no user_protect", {{"other", vars::Username{{"alice"}}}}, {}},
      {"empty list", {user_protect({})}, {}},
      {"one user", {user_protect({"alice"})}, alice_rules},
      {"root", {user_protect({"root"})}, rules_for_home("/root/.box")},
      {"rooty", {user_protect({"rooty"})}, rules_for_home("/home/rooty/.box")},
      {"empty name", {user_protect({""})}, rules_for_home("/home//.box")},
      {"duplicates are kept", {user_protect({"alice", "alice"})}, then(alice_rules, alice_rules)},
      {"several users in order",
       {box_list({}), user_protect({"bob", "alice"})},
       then(rules_for_home("/home/bob/.box"), alice_rules)},
      {"user_protect of another kind", {{"user_protect", vars::Path{{"alice"}}}}, {}},
      {"only the first user_protect counts",
       {{"user_protect", vars::Path{{"x"}}}, user_protect({"alice"})},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Module module = make_module("boxctl");
    module.variables = row.variables;
    // Runs with the switch on and off and expects the same output, since
    // write_protected_user_rules never reads it.
    for (bool enabled : {true, false}) {
      Rendered rendered(enabled);
      rendered.protected_users(module);
      EXPECT_EQ(rendered.rule_lines(), row.expected);
      // Protected-user rendering never writes declarations.
      EXPECT_TRUE(rendered.declarations().empty());
    }
  }
}

}  // namespace
}  // namespace trelis
