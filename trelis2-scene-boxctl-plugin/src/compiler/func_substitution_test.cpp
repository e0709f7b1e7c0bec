#include "compiler/func_substitution.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace trelis
