/*
 * Tests the merge checks: which modules and variables a merge leaves out, and which entries with
 * refused names it removes. Each test builds a base and an added Policy with the two helpers, runs
 * the function under test, and compares the messages, document places, surviving values and
 * warning lines.
 */
#include "cmd/merge_warnings.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace trelis::tool {
namespace {

// Builds a Module from its type, its variables and its nested named modules, each moved in, so
// that the test documents can be nested inline.
Module module_of(std::string type, std::vector<Variable> variables,
                 std::vector<NamedModule> modules = {}) {
  Module m;
  m.type = std::move(type);
  m.variables = std::move(variables);
  m.modules = std::move(modules);
  return m;
}

// Every test policy shares the scene "demo", so nothing that differs between base and add comes
// from the scene.
Policy policy_of(std::vector<NamedModule> modules) {
  Policy p;
  p.scene = "demo";
  p.modules = std::move(modules);
  return p;
}

// What a merge leaves out, at every depth, each at the key or name in the added document.
TEST(LeftOutOfMerge, NamesEveryModuleAndVariableTheMergeLeavesOut) {
  // The base has module "net" with "allowed" and "cards" and a nested "inner" whose "limit" is an
  // integer; every message below comes from something the added document does differently.
  const Policy base = policy_of(
      {{"net", module_of("netctl", {{"allowed", vars::Username{}}, {"cards", vars::Netcard{}}},
                         {{"inner", module_of("x", {{"limit", vars::Integer{}}})}})}});
  const Policy add =
      policy_of({{"net", module_of("netctl",
                                   {{"allowed", vars::Username{{"bob"}}},
                                    {"alowed", vars::Username{}},
                                    {"cards", vars::Netcard{}},
                                    {"allowed", vars::Username{}}},
                                   {{"inner", module_of("x", {{"limit", vars::Text{"7"}}})},
                                    {"iner", module_of("x", {})}})},
                 {"new", module_of("y", {})}});

  // Variables are reported first, then nested modules, then top-level modules: "alowed" is absent
  // from the base, "cards" is a netcard list, the second "allowed" repeats, "inner"'s "limit"
  // changes from integer to text, then "iner" and "new" are absent from the base.
  const std::vector<LeftOut> left_out = left_out_of_merge(base, add);
  std::vector<std::string> messages;
  for (const LeftOut& part : left_out) messages.push_back(part.message);
  EXPECT_EQ(messages,
            (std::vector<std::string>{
                R"(module "net": variable "alowed" is not in the base document)",
                std::string(R"(module "net": variable "cards" is a list of kind "netcard", )") +
                    "a kind that merge does not merge",
                R"(module "net": variable "allowed" comes again in this document)",
                std::string(R"(module "net"/"inner": variable "limit" is an integer )") +
                    "in the base document and a text here",
                R"(module "net"/"iner" is not in the base document)",
                R"(module "new" is not in the base document)",
            }));
  ASSERT_EQ(left_out.size(), 6U);
  // Index 1 in the added "net" variables is "alowed", so its place ends at that entry's "name"
  // key; the module "iner" is placed by its name, not by an index.
  EXPECT_EQ(left_out[0].place, (DocumentPlace{{"modules", "net", "variables", "1", "name"}}));
  EXPECT_EQ(left_out[4].place, (DocumentPlace{{"modules", "net", "modules", "iner"}, true}));
  // Merging the added document over itself leaves only two findings, the repeated "allowed" and
  // the netcard "cards", since every name and kind then matches.
  EXPECT_TRUE(left_out_of_merge(add, add).size() == 2U) << "only the repeated and unmerged kinds";
}

// Entries with refused names go, each once even when both its names are refused; the others stay,
// and the warning line says which.
TEST(RemoveRefusedEntries, TakesOutTheEntriesAndSaysWhatBecameOfEach) {
  // In "box_list", ".." is refused and the other two entries stay; in "user_protect", "../x" and
  // "a\tb" are refused and only "carol" stays.
  Policy add = policy_of(
      {{"boxctl",
        module_of("boxctl",
                  {{"box_list",
                    vars::Box{{{"alice", "work", false}, {"..", "", false}, {"bob", "b", true}}}},
                   {"user_protect", vars::Username{{"../x", "carol", "a\tb"}}}})}});
  // The added rule has the operation "#op", which is reported but not removed, so it is the last
  // refusal and has removed false.
  add.modules[0].module.rules.push_back(
      {std::nullopt, "#op", "u", "s", "o", "t", {"read"}, "", ""});

  const std::vector<RefusedText> refused = remove_refused_entries(add);
  const Module& box = add.modules[0].module;
  EXPECT_EQ(std::get<vars::Box>(box.variables[0].value).value,
            (std::vector<BoxItem>{{"alice", "work", false}, {"bob", "b", true}}));
  EXPECT_EQ(std::get<vars::Username>(box.variables[1].value).value,
            (std::vector<std::string>{"carol"}));
  ASSERT_EQ(refused.size(), 5U);
  EXPECT_TRUE(refused[0].removed);
  EXPECT_FALSE(refused.back().removed);
  // refused[3] is the "a\tb" entry; entries are numbered from 1, so the third entry of
  // "user_protect" is "entry 3", and the tab is escaped in the line.
  EXPECT_EQ(merge_warning_line("/v.json", refused[3]),
            R"(merge: /v.json: module "boxctl": variable "user_protect": entry 3: user name )"
            R"("a\tb": it holds a control character; it was not merged)");
  // The path holds a real newline, and the warning line shows it escaped as "\n"; a rule that is
  // kept ends with "a sync refuses the merged scene" instead of "it was not merged".
  EXPECT_EQ(merge_warning_line("/v\n.json", refused.back()),
            R"(merge: /v\n.json: module "boxctl": rule 1: operation "#op" holds a "#" at the )"
            R"(start of its line, as a marker line has; a sync refuses the merged scene)");
}

}  // namespace
}  // namespace trelis::tool
