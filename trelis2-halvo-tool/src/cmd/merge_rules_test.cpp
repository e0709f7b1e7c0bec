/*
 * Unit tests for the merge rules. Small helpers build rules, modules and policies with only the
 * fields each test needs. A Warnings collector gives each merge a Breadcrumb whose warnings are
 * recorded, so a test can check both the merged result and the exact warning lines. The cases
 * cover list unions for every kind, signed uid ordering, folding of boxes, scalar overwrite,
 * unmergeable kinds, rule ordering, which module and policy fields are taken over, and laying
 * several documents over a base in turn.
 */
#include "cmd/merge_rules.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace trelis::tool {
namespace {

// Collects the warnings a merge hands out.
struct Warnings {
  // Each line the breadcrumb warns with, in the order it was reported.
  std::vector<std::string> lines;
  Breadcrumb breadcrumb() {
    // The lambda captures this, so the Warnings must outlive any Breadcrumb it returns.
    return Breadcrumb([this](const std::string& line) { lines.push_back(line); });
  }
};

// Fields of PolicyRule not set here keep their defaults, so rules built here compare only on name,
// operation and permission.
PolicyRule rule(std::optional<std::string> name, std::string operation,
                std::vector<std::string> permission = {}) {
  PolicyRule r;
  r.name = std::move(name);
  r.operation = std::move(operation);
  r.permission = std::move(permission);
  return r;
}

Module module(std::string type, std::vector<Variable> variables = {},
              std::vector<PolicyRule> rules = {}) {
  Module m;
  m.type = std::move(type);
  m.variables = std::move(variables);
  m.rules = std::move(rules);
  return m;
}

Policy policy(std::string scene, std::vector<NamedModule> modules) {
  Policy p;
  p.scene = std::move(scene);
  p.modules = std::move(modules);
  return p;
}

// Merges a copy of base and fails the test on any warning, so it suits only merges that are
// expected to be clean.
VariableTypes merged(VariableTypes base, const VariableTypes& add) {
  Warnings warnings;
  Breadcrumb breadcrumb = warnings.breadcrumb();
  merge_value(base, add, breadcrumb);
  EXPECT_EQ(warnings.lines, std::vector<std::string>{});
  return base;
}

TEST(MergeValue, TextListsBecomeTheSortedUnionWithoutRepetitions) {
  struct Row {
    const char* name;
    std::vector<std::string> base;
    std::vector<std::string> add;
    std::vector<std::string> expected;
  };
  // Each row is run through every string list kind, since they all go through the same sorted
  // union.
  const std::vector<Row> rows = {
      {"repetitions of the base removed too",
       {"zoe", "amy", "amy"},
       {"bob", "amy"},
       {"amy", "bob", "zoe"}},
      {"byte order, prefix first",
       {"ab", "a", "B"},
       {"\xc3\xa9", "z"},
       {"B", "a", "ab", "z", "\xc3\xa9"}},
      {"empty add still sorts the base", {"b", "a", "b"}, {}, {"a", "b"}},
      {"empty base", {}, {"y", "x"}, {"x", "y"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(merged(vars::Username{row.base}, vars::Username{row.add}),
              VariableTypes(vars::Username{row.expected}));
    EXPECT_EQ(merged(vars::Kmod{row.base}, vars::Kmod{row.add}),
              VariableTypes(vars::Kmod{row.expected}));
    EXPECT_EQ(merged(vars::Path{row.base}, vars::Path{row.add}),
              VariableTypes(vars::Path{row.expected}));
    EXPECT_EQ(merged(vars::Package{row.base}, vars::Package{row.add}),
              VariableTypes(vars::Package{row.expected}));
    EXPECT_EQ(merged(vars::Func{row.base}, vars::Func{row.add}),
              VariableTypes(vars::Func{row.expected}));
    EXPECT_EQ(merged(vars::PathPackage{row.base}, vars::PathPackage{row.add}),
              VariableTypes(vars::PathPackage{row.expected}));
  }
}

// Uid values compare as signed integers, so -1 comes before 3.
TEST(MergeValue, UidsSortBySignedValue) {
  EXPECT_EQ(merged(vars::Uid{{10, -1}}, vars::Uid{{3}}), VariableTypes(vars::Uid{{-1, 3, 10}}));
  // This row tests both ends of the int range and folds the three zeros into one.
  EXPECT_EQ(merged(vars::Uid{{2147483647, 0, 0}}, vars::Uid{{-2147483647 - 1, 0}}),
            VariableTypes(vars::Uid{{-2147483647 - 1, 0, 2147483647}}));
}

TEST(MergeValue, BoxesKeepOneEntryPerUserAndBoxWithHideFalseWinning) {
  struct Row {
    const char* name;
    std::vector<BoxItem> base;
    std::vector<BoxItem> add;
    std::vector<BoxItem> expected;
  };
  // The hide-false entry survives whichever side it came from.
  const std::vector<Row> rows = {
      {"add shows a hidden box",
       {{"amy", "b1", true}},
       {{"amy", "b1", false}},
       {{"amy", "b1", false}}},
      {"base shows, add hides",
       {{"amy", "b1", false}},
       {{"amy", "b1", true}},
       {{"amy", "b1", false}}},
      {"sorted by user then box",
       {{"zoe", "a", true}, {"amy", "b2", true}},
       {{"amy", "b1", true}, {"bob", "a", false}},
       {{"amy", "b1", true}, {"amy", "b2", true}, {"bob", "a", false}, {"zoe", "a", true}}},
      {"same box of two users kept apart",
       {{"amy", "b", true}},
       {{"bob", "b", true}},
       {{"amy", "b", true}, {"bob", "b", true}}},
      {"base repetitions folded",
       {{"amy", "b", true}, {"amy", "b", false}, {"amy", "b", true}},
       {},
       {{"amy", "b", false}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(merged(vars::Box{row.base}, vars::Box{row.add}),
              VariableTypes(vars::Box{row.expected}));
  }
}

TEST(MergeValue, PlainValuesTakeTheAddedValue) {
  EXPECT_EQ(merged(vars::Text{"old"}, vars::Text{"new"}), VariableTypes(vars::Text{"new"}));
  EXPECT_EQ(merged(vars::Integer{7}, vars::Integer{-3}), VariableTypes(vars::Integer{-3}));
  EXPECT_EQ(merged(vars::Boolean{true}, vars::Boolean{false}), VariableTypes(vars::Boolean{false}));
}

// Each case must leave the value equal to the base and produce exactly one warning.
TEST(MergeValue, UnmergeableValuesStayWithAWarningNamingThePlace) {
  struct Row {
    const char* name;
    VariableTypes base;
    VariableTypes add;
    std::string warning;
  };
  const std::vector<Row> rows = {
      {"different kinds", vars::Text{"x"}, vars::Username{{"amy"}},
       "skip merging variables differ in type at demo.net.allowed_users"},
      {"list kinds differ", vars::Username{{"amy"}}, vars::Path{{"/p"}},
       "skip merging variables differ in type at demo.net.allowed_users"},
      {"pvid", vars::Pvid{{Pvid{1, 2, 3, "s", std::nullopt}}},
       vars::Pvid{{Pvid{4, 5, 6, std::nullopt, std::nullopt}}},
       "unknown variable types at demo.net.allowed_users"},
      {"netcard", vars::Netcard{{Netcard{"eth0", NetcardType::Netcard}}},
       vars::Netcard{{Netcard{"wlan0", NetcardType::WirelessCard}}},
       "unknown variable types at demo.net.allowed_users"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Warnings warnings;
    Breadcrumb breadcrumb = warnings.breadcrumb();
    // Three pushed elements make the warning's place read demo.net.allowed_users.
    for (const char* element : {"demo", "net", "allowed_users"}) breadcrumb.push(element);
    VariableTypes value = row.base;
    merge_value(value, row.add, breadcrumb);
    EXPECT_EQ(value, row.base);
    EXPECT_EQ(warnings.lines, std::vector<std::string>{row.warning});
  }
}

TEST(MergeModule, RulesBecomeTheSortedUnionWithUnnamedRulesFirst) {
  // The field order of PolicyRule decides; no name sorts before any name, the empty one too.
  EXPECT_LT(rule(std::nullopt, "z"), rule("", "a"));
  // Permission vectors compare lexicographically: {r} is a prefix of {r,w}, and {r,w} comes before
  // {w} at the first element.
  EXPECT_LT(rule("a", "x", {"r"}), rule("a", "x", {"r", "w"}));
  EXPECT_LT(rule("a", "x", {"r", "w"}), rule("a", "x", {"w"}));

  // The base repeats b/open and add repeats two of the base's rules, yet the union keeps one copy
  // of each, three rules in all.
  Module base =
      module("fs", {}, {rule("b", "open"), rule(std::nullopt, "read"), rule("b", "open")});
  Module add = module("fs", {}, {rule("a", "exec"), rule("b", "open"), rule(std::nullopt, "read")});
  Warnings warnings;
  Breadcrumb breadcrumb = warnings.breadcrumb();
  merge_module(base, add, breadcrumb);
  EXPECT_EQ(base.rules, (std::vector<PolicyRule>{rule(std::nullopt, "read"), rule("a", "exec"),
                                                 rule("b", "open")}));
}

TEST(MergeModule, TakesSwitchesAndMergesOnlySharedVariables) {
  // The base order b, only_base, a must survive; add lists a twice to show that the first one
  // wins.
  Module base = module(
      "net",
      {{"b", vars::Username{{"zoe"}}}, {"only_base", vars::Integer{1}}, {"a", vars::Text{"old"}}});
  base.enabled = false;
  base.interactive = Interactive::Disabled;
  base.addon = "base addon";
  // These flags are not among the fields merge_module takes over, so they must stay true after the
  // merge.
  base.enable_dyn_changed = true;
  base.section_changed = true;

  Module add = module("network", {{"only_add", vars::Boolean{true}},
                                  {"a", vars::Text{"first"}},
                                  {"b", vars::Username{{"amy"}}},
                                  {"a", vars::Text{"second"}}});
  add.enabled = true;
  add.interactive = Interactive::Notice;
  add.addon = "add addon";

  Warnings warnings;
  Breadcrumb breadcrumb = warnings.breadcrumb();
  merge_module(base, add, breadcrumb);

  EXPECT_EQ(base.type, "network");
  EXPECT_TRUE(base.enabled);
  EXPECT_EQ(base.interactive, Interactive::Notice);
  EXPECT_EQ(base.addon, "add addon");
  EXPECT_TRUE(base.enable_dyn_changed);
  EXPECT_TRUE(base.section_changed);
  // b becomes the sorted union {amy, zoe}, a takes "first" from add's first entry with that name,
  // and only_add is not copied.
  EXPECT_EQ(base.variables, (std::vector<Variable>{{"b", vars::Username{{"amy", "zoe"}}},
                                                   {"only_base", vars::Integer{1}},
                                                   {"a", vars::Text{"first"}}}));
  EXPECT_EQ(warnings.lines, std::vector<std::string>{});
}

TEST(MergePolicy, TakesDocumentSwitchesAndMergesOnlySharedModules) {
  Module inner = module("inner", {{"x", vars::Text{"t"}}});
  Module net = module("net", {{"allowed_users", vars::Text{"amy"}}});
  net.modules.push_back({"inner", inner});
  Policy base = policy("demo", {{"net", net}, {"fs", module("fs")}});

  Module add_inner = module("inner2", {{"x", vars::Integer{1}}});
  Module add_net = module("net2", {{"allowed_users", vars::Username{{"bob"}}}});
  add_net.modules.push_back({"inner", add_inner});
  add_net.modules.push_back({"extra", module("extra")});
  // add lists new before net; the base's order net, fs is kept, and new is dropped.
  Policy add = policy("demo2", {{"new", module("new")}, {"net", add_net}});
  add.enabled = true;
  add.addon = "addon";
  add.priority = 9;
  add.audit = true;
  add.interactive = Interactive::Authorize;
  add.third_party = true;
  add.version = 4;

  Warnings warnings;
  Breadcrumb breadcrumb = warnings.breadcrumb();
  merge_policy(base, add, breadcrumb);

  EXPECT_EQ(base.scene, "demo2");
  EXPECT_TRUE(base.enabled);
  EXPECT_EQ(base.addon, "addon");
  EXPECT_EQ(base.priority, 9);
  EXPECT_TRUE(base.audit);
  EXPECT_EQ(base.interactive, Interactive::Authorize);
  EXPECT_TRUE(base.third_party);
  EXPECT_EQ(base.version, 4);
  // Modules keep the base's order; the one only `add` has is not copied, nor is its sub-module.
  ASSERT_EQ(base.modules.size(), 2u);
  EXPECT_EQ(base.modules[0].key, "net");
  EXPECT_EQ(base.modules[1].key, "fs");
  EXPECT_EQ(base.modules[1].module, module("fs"));
  const Module& merged_net = base.modules[0].module;
  EXPECT_EQ(merged_net.type, "net2");
  ASSERT_EQ(merged_net.modules.size(), 1u);
  // inner is matched by key, so its type becomes add's inner2 even though the type names differ,
  // and add's extra sub-module is not copied.
  EXPECT_EQ(merged_net.modules[0].module.type, "inner2");
  // The breadcrumb names the scene and module types the base had before the merge.
  EXPECT_EQ(warnings.lines, (std::vector<std::string>{
                                "skip merging variables differ in type at demo.net.allowed_users",
                                "skip merging variables differ in type at demo.net.inner.x",
                            }));
}

TEST(MergePolicy, LaterDocumentsAreLaidOverEarlierOnes) {
  // w is an Integer in the base but a Boolean in both layers, so it stays unmerged and warns once
  // per layer.
  Policy base =
      policy("demo", {{"m", module("m", {{"v", vars::Text{"base"}}, {"w", vars::Integer{0}}})}});
  Policy first =
      policy("one", {{"m", module("m", {{"v", vars::Text{"first"}}, {"w", vars::Boolean{true}}})}});
  first.priority = 1;
  first.audit = true;
  Policy second = policy(
      "two", {{"m", module("m", {{"v", vars::Text{"second"}}, {"w", vars::Boolean{true}}})}});
  second.priority = 2;
  second.audit = false;

  Warnings warnings;
  for (const Policy* layer : {&first, &second}) {
    // A fresh breadcrumb for each layer shares one collector, so the warnings of both layers add
    // up.
    Breadcrumb breadcrumb = warnings.breadcrumb();
    merge_policy(base, *layer, breadcrumb);
  }
  EXPECT_EQ(base.scene, "two");
  EXPECT_EQ(base.priority, 2);
  EXPECT_FALSE(base.audit);
  EXPECT_EQ(base.modules[0].module.variables[0], (Variable{"v", vars::Text{"second"}}));
  // After the first layer the scene is already "one", so the second layer's warning starts with
  // one rather than demo.
  EXPECT_EQ(warnings.lines, (std::vector<std::string>{
                                "skip merging variables differ in type at demo.m.w",
                                "skip merging variables differ in type at one.m.w",
                            }));
}

}  // namespace
}  // namespace trelis::tool
