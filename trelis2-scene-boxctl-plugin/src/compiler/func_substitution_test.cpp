#include "compiler/func_substitution.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/compiler_documents.hpp"

namespace trelis {
namespace {

TEST(FuncSubstitutionTest, ReplacementsComeFromFuncVariablesInOrder) {
  const std::vector<Variable> variables = {
      {"h", vars::Func{{"a", "b"}}}, {"p", vars::Path{{"x"}}},      {"t", vars::Text{"@@t@@"}},
      {"e", vars::Func{{}}},         {"one", vars::Func{{"only"}}},
  };
  const std::vector<FuncReplacement> replacements = func_replacements(variables);
  ASSERT_EQ(replacements.size(), 3u);
  EXPECT_EQ(replacements[0].placeholder, "@@h@@");
  EXPECT_EQ(replacements[0].text, R"("a,b")");
  EXPECT_EQ(replacements[1].placeholder, "@@e@@");
  EXPECT_EQ(replacements[1].text, R"("")");
  EXPECT_EQ(replacements[2].placeholder, "@@one@@");
  EXPECT_EQ(replacements[2].text, R"("only")");
}

TEST(FuncSubstitutionTest, Substitution) {
  struct Row {
    std::string name;
    std::vector<Variable> variables;
    std::string func;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"no func variables", {}, "f(@@h@@)", "f(@@h@@)"},
      {"empty func", {{"h", vars::Func{{"a"}}}}, "", ""},
      {"repeated placeholder",
       {{"h", vars::Func{{"a", "b"}}}},
       "@@h@@ or @@h@@",
       R"("a,b" or "a,b")"},
      {"adjacent placeholders", {{"h", vars::Func{{"a"}}}}, "@@h@@@@h@@", R"("a""a")"},
      {"no values", {{"h", vars::Func{{}}}}, "f(@@h@@)", R"(f(""))"},
      {"unknown placeholder stays",
       {{"h", vars::Func{{"a"}}}},
       "@@x@@ @@h@@ @@H@@",
       R"(@@x@@ "a" @@H@@)"},
      {"later variable sees earlier replacements",
       {{"h", vars::Func{{"@@g@@"}}}, {"g", vars::Func{{"x"}}}},
       "f(@@h@@)",
       R"(f(""x""))"},
      {"earlier variable does not see later replacements",
       {{"g", vars::Func{{"x"}}}, {"h", vars::Func{{"@@g@@"}}}},
       "f(@@h@@)",
       R"(f("@@g@@"))"},
      {"replaced text is not rescanned", {{"h", vars::Func{{"@@h@@"}}}}, "@@h@@", R"("@@h@@")"},
      {"left to right, non-overlapping", {{"a", vars::Func{{"1"}}}}, "@@a@@a@@", R"("1"a@@)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(substitute_funcs(row.func, func_replacements(row.variables)), row.expected);
  }
}

// The cost counts every text a replacement searches and every text it builds, and the bound holds
// at its edge: a room of exactly the cost is enough, a byte less is not.
TEST(FuncSubstitutionTest, CostOfEveryTextSearchedAndBuilt) {
  struct Row {
    std::string name;
    std::vector<Variable> variables;
    std::string func;
    std::size_t cost;
  };
  const std::vector<Row> rows = {
      {"no func variables", {{"p", vars::Path{{"x"}}}}, "f(@@p@@)", 0},
      {"no placeholder", {{"h", vars::Func{{"a"}}}}, "f(h)", 0},
      // Searches "f(@@h@@)", builds R"(f("a,b"))".
      {"one replacement", {{"h", vars::Func{{"a", "b"}}}}, "f(@@h@@)", 8 + 8},
      // Searches "@@h@@" for "@@g@@" and finds nothing, then for "@@h@@", and builds R"("a")".
      {"a placeholder not found",
       {{"g", vars::Func{{"x"}}}, {"h", vars::Func{{"a"}}}},
       "@@h@@",
       5 + 5 + 3},
      // Builds R"("@@g@@")" from "@@h@@", then R"(""x"")" from it.
      {"chained", {{"h", vars::Func{{"@@g@@"}}}, {"g", vars::Func{{"x"}}}}, "@@h@@", 5 + 7 + 7 + 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<FuncReplacement> funcs = func_replacements(row.variables);
    EXPECT_EQ(substitution_cost(row.func, funcs, kMaxSubstitutionBytes), row.cost);
    EXPECT_EQ(substitution_cost(row.func, funcs, row.cost), row.cost);
    if (row.cost > 0) {
      EXPECT_EQ(substitution_cost(row.func, funcs, row.cost - 1), std::nullopt);
    }
  }
}

// Each of 48 func variables repeats the next one twice: 48 doublings of a few bytes, refused
// once the texts pass the room, long before they fill the memory.
TEST(FuncSubstitutionTest, ChainedFuncVariablesRunOutOfRoom) {
  std::vector<Variable> chain;
  for (int i = 1; i <= 48; ++i) {
    const std::string next = "@@f" + std::to_string(i + 1) + "@@";
    chain.push_back({"f" + std::to_string(i), vars::Func{{next, next}}});
  }
  EXPECT_EQ(substitution_cost("@@f1@@", func_replacements(chain), kMaxSubstitutionBytes),
            std::nullopt);
}

// The rules of one document share one budget; a func without placeholders costs nothing.
TEST(FuncSubstitutionTest, TheRulesOfADocumentShareTheBound) {
  // "@@v@@" (5 bytes searched) becomes the value in double quotes: half the bound each.
  const std::string value(kMaxSubstitutionBytes / 2 - 5 - 2, 'x');
  Module module = testing::make_module("net");
  module.variables = {{"v", vars::Func{{value}}}};
  const std::vector<FuncReplacement> funcs = func_replacements(module.variables);

  SubstitutionBudget budget;
  EXPECT_TRUE(budget.spend("@@v@@", funcs));
  EXPECT_TRUE(budget.spend("@@v@@", funcs));  // the whole bound
  EXPECT_TRUE(budget.spend("no placeholder", funcs));
  EXPECT_FALSE(budget.spend("@@v@@", funcs));

  struct Row {
    std::string name;
    std::vector<PolicyRule> rules;
    bool nested;
    bool fits;
  };
  using testing::make_rule;
  const PolicyRule half = make_rule("*", "o", {"read"}, "@@v@@");
  const PolicyRule unwritten = make_rule("*", "o", {}, "@@v@@");
  const std::vector<Row> rows = {
      {"two halves", {half, half}, false, true},
      {"three halves", {half, half, half}, false, false},
      {"a rule without permissions is never written", {half, half, unwritten}, false, true},
      {"in a nested module", {half, half, half}, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Module holder = module;
    holder.rules = row.rules;
    Policy policy = testing::make_policy({{"net", holder}});
    if (row.nested) {
      Module outer = testing::make_module("outer");
      outer.modules.push_back({"net", holder});
      policy = testing::make_policy({{"outer", outer}});
    }
    EXPECT_EQ(substitution_fits(policy), row.fits);
  }
}

}  // namespace
}  // namespace trelis
