// The rule section of one module: its rule lines, func substitution and the interactive line.
#include "compiler/compiler.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/compiler_documents.hpp"

namespace trelis {
namespace {

using testing::make_module;
using testing::make_policy;
using testing::make_rule;

// The rule elements of a document with one module "m" of type "t" holding `rule`.
std::vector<std::string> section_of(const PolicyRule& rule, std::vector<Variable> variables = {}) {
  // The scene "demo" comes from make_policy, and the key "m" makes the section name "demo_m".
  Module module = make_module("t");
  module.rules.push_back(rule);
  module.variables = std::move(variables);
  const Policy policy = make_policy({{"m", module}});
  return text_elements(build_context(policy)).rule_lines;
}

// Builds the expected frame around `body`. Leading "\n"s give the blank lines, and the start and
// end comments carry the module type "t".
std::vector<std::string> section_with(std::vector<std::string> body) {
  std::vector<std::string> lines = {"\n# rules start: t", "\n%SECTION demo_m"};
  lines.insert(lines.end(), body.begin(), body.end());
  lines.push_back("\n%ENDSEC");
  lines.push_back("# rules end: t\n");
  return lines;
}

// The line is the operation, user, subject, object, object type, permissions in braces and func,
// separated by spaces. An empty func leaves a trailing space.
TEST(CompilerTest, RuleLines) {
  PolicyRule custom = make_rule("s", "o", {"read"}, "if (x)");
  custom.operation = "deny";
  custom.user = "alice";
  custom.object_type = "dir";
  struct Row {
    std::string name;
    PolicyRule rule;
    std::string expected;
  };
  // A subject of "*" is written bare, while any other subject and every object get a "$" prefix,
  // even when empty or already "$". Permissions are joined with "," and no space.
  const std::vector<Row> rows = {
      {"star subject and object", make_rule("*", "*", {"read"}), "allow * * * file {read} "},
      {"references", make_rule("*x", "x*", {"read"}), "allow * $*x $x* file {read} "},
      {"dollar", make_rule("$", "$y", {"read"}), "allow * $$ $$y file {read} "},
      {"empty subject", make_rule("", "o", {"read"}), "allow * $ $o file {read} "},
      {"several permissions", make_rule("*", "o", {"read", "write", "exec"}),
       "allow * * $o file {read,write,exec} "},
      {"one empty permission", make_rule("*", "o", {""}), "allow * * $o file {} "},
      {"fields as they are", custom, "deny alice $s $o dir {read} if (x)"},
      {"unknown placeholder", make_rule("*", "o", {"read"}, "f(@@nope@@)"),
       "allow * * $o file {read} f(@@nope@@)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each of these modules has no addon and the default interactive setting, so "interactive = 0"
    // and "module_name = demo" come first.
    EXPECT_EQ(section_of(row.rule),
              section_with({"interactive = 0", "module_name = demo", row.expected}));
  }
}

// The Path variable "g" is skipped; the later Func "g" with no values gives "". Each occurrence of
// "h" is replaced.
TEST(CompilerTest, FuncSubstitutionUsesTheModulesFuncVariables) {
  const PolicyRule rule = make_rule("*", "o", {"read"}, "@@h@@ or @@h@@ and @@g@@");
  EXPECT_EQ(section_of(rule, {{"h", vars::Func{{"a", "b"}}},
                              {"g", vars::Path{{"not a func"}}},
                              {"g", vars::Func{{}}}}),
            section_with({"interactive = 0", "module_name = demo",
                          R"(allow * * $o file {read} "a,b" or "a,b" and "")"}));
}

// The rules without permissions are not written, but the interactive line still is, with Authorize
// as 1.
TEST(CompilerTest, RulesWithEmptyPermissionsStillWriteTheInteractiveLine) {
  Module module = make_module("t");
  module.interactive = Interactive::Authorize;
  module.rules = {make_rule("*", "a", {}), make_rule("*", "b", {})};
  const Policy policy = make_policy({{"m", module}});
  EXPECT_EQ(text_elements(build_context(policy)).rule_lines,
            section_with({"interactive = 1", "module_name = demo"}));
}

// Disabling a module changes only its dynamic bool; its rules are still written.
TEST(CompilerTest, DisabledModuleKeepsItsRules) {
  Module module = make_module("t", false);
  module.rules.push_back(make_rule("*", "o", {"read"}));
  const Policy policy = make_policy({{"m", module}});
  const TextElements context = text_elements(build_context(policy));
  EXPECT_EQ(context.declarations.back(), "dynamic bool m = false");
  EXPECT_EQ(context.rule_lines,
            section_with({"interactive = 0", "module_name = demo", "allow * * $o file {read} "}));
}

}  // namespace
}  // namespace trelis
