/*
 * Tests the check that refuses texts which would break the policy text's lines, starting each case
 * from a fresh copy of one clean document that reaches every guarded place. Row tables change one
 * field at a time, either to a refused text or to texts the compiler never copies or writes bare,
 * and each refused row runs both entry points, so the first of all the findings must equal the
 * single refusal. Further tests fix the order and places of many findings at once, the
 * func-substitution budget and its exact edge, and how long texts and deep module paths are cut in
 * messages.
 */
#include "compiler/unsafe_policy_text.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "compiler/func_substitution.hpp"
#include "support/compiler_documents.hpp"

namespace trelis {
namespace {

using testing::box_list;
using testing::make_module;
using testing::make_policy;
using testing::make_rule;
using testing::user_protect;

// A document that uses every place the check guards: module "boxctl" (index 0) and module "net"
// (index 1) holding module "inner".
Policy clean_document() {
  // Index 0 of the policy, with the box list as variable 0 and user_protect as variable 1, as
  // boxes_of and values_of<vars::Username>(..., 1) assume.
  Module boxctl = make_module("boxctl");
  // A rule with a permission, so its fields are checked; a rule with none is skipped.
  boxctl.rules.push_back(make_rule("*", "o", {"read"}));
  boxctl.variables = {box_list({{"user1", "work", false}}), user_protect({"alice"})};
  Module inner = make_module("inner_t");
  // Its func names @@hosts@@, the Func variable at index 2, so checking this rule spends some of
  // the substitution budget.
  inner.rules.push_back(make_rule("*", "tools", {"read", "exec"}, "if ($net) && f(@@hosts@@)"));
  // Indexes 0, 1 and 2 are what the rows pass to values_of and variables[...].
  inner.variables = {
      {"tools", vars::Path{{"/usr/bin/ping"}}},
      {"ids", vars::Uid{{0}}},
      {"hosts", vars::Func{{"a"}}},
  };
  Module net = make_module("netctl");
  // A space is not a breaking character, so this addon passes.
  net.addon = "net addon";
  net.modules.push_back({"inner", inner});
  // Net is index 1 and inner is net.modules[0], which inner_of reaches.
  return make_policy({{"boxctl", boxctl}, {"net", net}});
}

Module& boxctl_of(Policy& policy) {
  return policy.modules[0].module;
}
Module& inner_of(Policy& policy) {
  return policy.modules[1].module.modules[0].module;
}
PolicyRule& inner_rule(Policy& policy) {
  return inner_of(policy).rules[0];
}

// The list of the variable at `index`, which is of kind `Kind`.
template <class Kind>
std::vector<std::string>& values_of(Module& module, std::size_t index) {
  // std::get throws bad_variant_access if the variable at that index is of another kind.
  return std::get<Kind>(module.variables[index].value).value;
}

std::vector<BoxItem>& boxes_of(Policy& policy) {
  return std::get<vars::Box>(boxctl_of(policy).variables[0].value).value;
}

TEST(UnsafePolicyTextTest, CleanDocumentsPass) {
  EXPECT_EQ(find_unsafe_policy_text(clean_document()), std::nullopt);
  // A document with no modules passes too.
  EXPECT_EQ(find_unsafe_policy_text(make_policy()), std::nullopt);
  EXPECT_EQ(find_all_unsafe_policy_text(clean_document()), std::vector<DocumentFinding>{});
}

TEST(UnsafePolicyTextTest, RefusesTextsThatBreakTheLines) {
  struct Row {
    std::string name;
    std::function<void(Policy&)> change;
    std::string expected;
  };
  // Each message names the module path, then "rule N" or the variable, then the field and its
  // shown text; rule and box numbers count from 1.
  const std::vector<Row> rows = {
      {"scene", [](Policy& p) { p.scene = "de\nmo"; }, R"(scene "de\nmo" holds a line break)"},
      {"module key", [](Policy& p) { p.modules[1].key = "n\ret"; },
       R"(module "n\ret": key "n\ret" holds a carriage return)"},
      {"nested module key", [](Policy& p) { p.modules[1].module.modules[0].key = "in\nner"; },
       R"(module "net"/"in\nner": key "in\nner" holds a line break)"},
      {"module type", [](Policy& p) { p.modules[1].module.type = std::string("net\0ctl", 7); },
       R"(module "net": type "net\0ctl" holds a NUL character)"},
      {"module addon", [](Policy& p) { p.modules[1].module.addon = "a\nb"; },
       R"(module "net": addon "a\nb" holds a line break)"},
      {"rule operation", [](Policy& p) { inner_rule(p).operation = "allow\n"; },
       R"(module "net"/"inner": rule 1: operation "allow\n" holds a line break)"},
      // Found by fuzzing the compiler: the operation begins the rule's line.
      {"rule operation that reads as a section end",
       [](Policy& p) { inner_rule(p).operation = "%ENDSEC"; },
       R"(module "net"/"inner": rule 1: operation "%ENDSEC" holds a "%" at the start of its line, as a marker line has)"},
      {"rule operation that reads as a comment", [](Policy& p) { inner_rule(p).operation = "#"; },
       R"(module "net"/"inner": rule 1: operation "#" holds a "#" at the start of its line, as a marker line has)"},
      {"rule user", [](Policy& p) { inner_rule(p).user = "\n"; },
       R"(module "net"/"inner": rule 1: user "\n" holds a line break)"},
      {"rule subject", [](Policy& p) { inner_rule(p).subject = "s\r"; },
       R"(module "net"/"inner": rule 1: subject "s\r" holds a carriage return)"},
      {"rule object", [](Policy& p) { inner_rule(p).object = "o\n"; },
       R"(module "net"/"inner": rule 1: object "o\n" holds a line break)"},
      {"rule object_type", [](Policy& p) { inner_rule(p).object_type = "file\n"; },
       R"(module "net"/"inner": rule 1: object_type "file\n" holds a line break)"},
      {"rule permission", [](Policy& p) { inner_rule(p).permission[1] = "ex\nec"; },
       R"(module "net"/"inner": rule 1: permission "ex\nec" holds a line break)"},
      {"rule func", [](Policy& p) { inner_rule(p).func = "if (x)\n%ENDSEC"; },
       R"(module "net"/"inner": rule 1: func "if (x)\n%ENDSEC" holds a line break)"},
      {"second rule",
       [](Policy& p) { inner_of(p).rules.push_back(make_rule("*", "o", {"read"}, "\r")); },
       R"(module "net"/"inner": rule 2: func "\r" holds a carriage return)"},
      {"rule of a boxctl module", [](Policy& p) { boxctl_of(p).rules[0].object = "o\n"; },
       R"(module "boxctl": rule 1: object "o\n" holds a line break)"},
      {"func value line break",
       [](Policy& p) { values_of<vars::Func>(inner_of(p), 2)[0] = "a\nb"; },
       R"(module "net"/"inner": variable "hosts": value "a\nb" holds a line break)"},
      {"func value double quote",
       [](Policy& p) { values_of<vars::Func>(inner_of(p), 2)[0] = "a\"b"; },
       R"(module "net"/"inner": variable "hosts": value "a\"b" holds a double quote)"},
      {"strlist value double quote",
       [](Policy& p) { values_of<vars::Path>(inner_of(p), 0)[0] = "/a\"b"; },
       R"(module "net"/"inner": variable "tools": value "/a\"b" holds a double quote)"},
      {"strlist value line break",
       [](Policy& p) { values_of<vars::Path>(inner_of(p), 0)[0] = "/a\n"; },
       R"(module "net"/"inner": variable "tools": value "/a\n" holds a line break)"},
      {"strlist name", [](Policy& p) { inner_of(p).variables[0].name = "to\nols"; },
       R"(module "net"/"inner": variable "to\nols": name "to\nols" holds a line break)"},
      {"intlist name", [](Policy& p) { inner_of(p).variables[1].name = "i\rds"; },
       R"(module "net"/"inner": variable "i\rds": name "i\rds" holds a carriage return)"},
      {"protected user double quote",
       [](Policy& p) { values_of<vars::Username>(boxctl_of(p), 1)[0] = "a\"b"; },
       R"(module "boxctl": variable "user_protect": value "a\"b" holds a double quote)"},
      {"box user double quote", [](Policy& p) { boxes_of(p)[0].username = "us\"er"; },
       R"(module "boxctl": variable "box_list": box 1: username "us\"er" holds a double quote)"},
      {"box name line break",
       [](Policy& p) {
         // The pushed box is index 1, so the message says "box 2".
         boxes_of(p).push_back({"u", "w\nx", true});
       },
       R"(module "boxctl": variable "box_list": box 2: box "w\nx" holds a line break)"},
      {"box while the box module is off",
       [](Policy& p) {
         // The check never reads enabled, so switching the module off does not hide the double
         // quote.
         boxctl_of(p).enabled = false;
         boxes_of(p)[0].box_name = "w\"";
       },
       R"(module "boxctl": variable "box_list": box 1: box "w\"" holds a double quote)"},
      {"first problem in document order",
       [](Policy& p) {
         // Edited first but found second: the walk visits modules in order, and "boxctl" comes
         // before "net".
         inner_rule(p).user = "\n";
         boxes_of(p)[0].username = "\"";
       },
       R"(module "boxctl": variable "box_list": box 1: username "\"" holds a double quote)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Policy policy = clean_document();
    row.change(policy);
    EXPECT_EQ(find_unsafe_policy_text(policy), row.expected);
    std::vector<DocumentFinding> all = find_all_unsafe_policy_text(policy);
    // Asserted before front(), because calling front() on an empty vector is undefined.
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().message, row.expected) << "the first of all is the one refused";
  }
}

// Every problem, in the order of the document's model, each at the place that holds it.
TEST(UnsafePolicyTextTest, FindsEveryProblemAtItsPlace) {
  Policy policy = clean_document();
  // The scene is checked before any module, so it leads the expected list.
  policy.scene = "de\nmo";
  // Only entry 1 is bad, and the place carries that index under "permission".
  boxctl_of(policy).rules[0].permission = {"read", "wr\nite"};
  // Both texts of one box are bad; the username is reported before the box name.
  boxes_of(policy)[0] = {"us\"er", "w\nx", true};
  // Appended as entry 1 of user_protect, so its place ends in "1".
  values_of<vars::Username>(boxctl_of(policy), 1).push_back("b\"ob");
  policy.modules[1].module.type = "net\r";
  // Inner's key is now bad: it is reported at the module's path with the key flag set, and every
  // later finding in inner carries this key in both its label and its place.
  policy.modules[1].module.modules[0].key = "in\nner";
  // The operation begins the rule's line, so a leading "#" would read as a marker line.
  inner_rule(policy).operation = "#allow";
  // Uid variables have their name checked but not their values.
  inner_of(policy).variables[1].name = "i\rds";

  const std::vector<std::string> boxctl = {"modules", "boxctl"};
  const std::vector<std::string> inner = {"modules", "net", "modules", "in\nner"};
  auto below = [](std::vector<std::string> module, std::vector<std::string> tail) {
    module.insert(module.end(), tail.begin(), tail.end());
    return DocumentPlace{module};
  };
  // Within a module the order is key, type, addon, rules, variables, then nested modules, so
  // boxctl's rule comes before its variables.
  const std::vector<DocumentFinding> expected = {
      {{{"scene"}}, R"(scene "de\nmo" holds a line break)"},
      {below(boxctl, {"rules", "0", "permission", "1"}),
       R"(module "boxctl": rule 1: permission "wr\nite" holds a line break)"},
      {below(boxctl, {"variables", "0", "value", "value", "0", "username"}),
       R"(module "boxctl": variable "box_list": box 1: username "us\"er" holds a double quote)"},
      {below(boxctl, {"variables", "0", "value", "value", "0", "box"}),
       R"(module "boxctl": variable "box_list": box 1: box "w\nx" holds a line break)"},
      {below(boxctl, {"variables", "1", "value", "value", "1"}),
       R"(module "boxctl": variable "user_protect": value "b\"ob" holds a double quote)"},
      {{{"modules", "net", "type"}}, R"(module "net": type "net\r" holds a carriage return)"},
      {{inner, true}, R"(module "net"/"in\nner": key "in\nner" holds a line break)"},
      {below(inner, {"rules", "0", "operation"}),
       R"(module "net"/"in\nner": rule 1: operation "#allow" holds a "#" at the start of its line, as a marker line has)"},
      {below(inner, {"variables", "1", "name"}),
       R"(module "net"/"in\nner": variable "i\rds": name "i\rds" holds a carriage return)"},
  };
  EXPECT_EQ(find_all_unsafe_policy_text(policy), expected);
  EXPECT_EQ(find_unsafe_policy_text(policy), expected.front().message);
}

TEST(UnsafePolicyTextTest, AcceptsTextsTheCompilerDoesNotCopyOrWritesBare) {
  struct Row {
    std::string name;
    std::function<void(Policy&)> change;
  };
  // None of these texts is copied into the policy text, or each is written where its character
  // cannot break a line; only a line break, carriage return or NUL breaks a line anywhere, so tab,
  // \x01 and \x7f pass.
  const std::vector<Row> rows = {
      {"document addon", [](Policy& p) { p.addon = "a\nb"; }},
      {"double quote in the scene", [](Policy& p) { p.scene = "de\"mo"; }},
      {"rule name", [](Policy& p) { inner_rule(p).name = "n\n"; }},
      {"rule eval_func", [](Policy& p) { inner_rule(p).eval_func = "e\n\"\r"; }},
      {"double quote in a rule's func", [](Policy& p) { inner_rule(p).func = R"(f("x"))"; }},
      {"double quote in a rule's user", [](Policy& p) { inner_rule(p).user = R"("alice")"; }},
      {"marker characters inside an operation", [](Policy& p) { inner_rule(p).operation = "a#%"; }},
      {"marker characters at the start of a user", [](Policy& p) { inner_rule(p).user = "%u"; }},
      {"double quote in a module type", [](Policy& p) { inner_of(p).type = "t\""; }},
      {"rule without permissions",
       [](Policy& p) {
         // With no permissions the whole rule is skipped, so even an operation that is a line
         // break passes.
         PolicyRule rule = make_rule("*\n", "\r", {}, "\n");
         rule.operation = "\n";
         inner_of(p).rules.push_back(rule);
       }},
      {"text variable",
       [](Policy& p) {
         // Text, Pvid and Netcard variables are not among the kinds whose names or values the
         // check reads.
         inner_of(p).variables.push_back({"t", vars::Text{"\n\""}});
       }},
      {"pvid",
       [](Policy& p) {
         inner_of(p).variables.push_back({"v", vars::Pvid{{Pvid{0, 1, 2, "s\n", "\"n"}}}});
       }},
      {"netcard",
       [](Policy& p) {
         inner_of(p).variables.push_back({"c", vars::Netcard{{Netcard{"e\n", {}}}}});
       }},
      {"box list name", [](Policy& p) { boxctl_of(p).variables[0].name = "box\nlist"; }},
      {"func variable name", [](Policy& p) { inner_of(p).variables[2].name = "ho\nsts"; }},
      {"tab and other controls",
       [](Policy& p) { values_of<vars::Path>(inner_of(p), 0)[0] = "a\tb\x01\x7f"; }},
      {"non-ASCII text", [](Policy& p) { boxes_of(p)[0].username = "\xc3\xa9l\xc3\xa8ve"; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Policy policy = clean_document();
    row.change(policy);
    EXPECT_EQ(find_unsafe_policy_text(policy), std::nullopt);
    EXPECT_EQ(find_all_unsafe_policy_text(policy), std::vector<DocumentFinding>{});
  }
}

// The places of the inner module's findings.
DocumentPlace inner_place(std::vector<std::string> tail) {
  std::vector<std::string> path = {"modules", "net", "modules", "inner"};
  path.insert(path.end(), tail.begin(), tail.end());
  return {path};
}

// The checker states the bound in MiB as kMaxSubstitutionBytes >> 20, so this text matches only
// while that gives 16.
constexpr const char* kTooLarge =
    " holds placeholders that make func substitution search and build more than 16 MiB of text";

// 48 func variables of the inner module, each repeating the next twice, and a rule that names the
// first: its substitution would double 48 times.
void add_chained_funcs(Policy& policy) {
  // Variables c1 through c48, each value being two copies of the next placeholder, so expanding
  // @@c1@@ doubles 48 times, far past the bound.
  for (int i = 1; i <= 48; ++i) {
    const std::string next = "@@c" + std::to_string(i + 1) + "@@";
    inner_of(policy).variables.push_back({"c" + std::to_string(i), vars::Func{{next, next}}});
  }
  // This rule becomes rule 2, after the clean document's rule.
  inner_of(policy).rules.push_back(make_rule("*", "o", {"read"}, "f(@@c1@@)"));
}

// The rule whose substitution runs out of the bound is refused at its func, once: the rules after
// it have nothing left to spend.
TEST(UnsafePolicyTextTest, RefusesTheRuleWhoseSubstitutionIsTooLarge) {
  Policy policy = clean_document();
  add_chained_funcs(policy);
  // A copy becomes rule 3. Once the budget is refused, later rules are not charged, so only rule 2
  // is reported, even by find_all_unsafe_policy_text.
  inner_of(policy).rules.push_back(inner_of(policy).rules.back());
  const std::string expected =
      std::string(R"x(module "net"/"inner": rule 2: func "f(@@c1@@)")x") + kTooLarge;
  EXPECT_EQ(find_unsafe_policy_text(policy), expected);
  EXPECT_EQ(find_all_unsafe_policy_text(policy),
            (std::vector<DocumentFinding>{{inner_place({"rules", "1", "func"}), expected}}));
}

// The bound at its edge: the func "@@hosts@@" of a rule, searched (9 bytes), becomes the value in
// double quotes, together exactly the bound, or a byte more.
TEST(UnsafePolicyTextTest, TheSubstitutionBoundAtItsEdge) {
  // With extra 0 the cost lands exactly on the bound and passes; with extra 1 it is a byte over
  // and is refused.
  for (std::size_t extra : {0, 1}) {
    SCOPED_TRACE(extra);
    Policy policy = clean_document();
    // Replaces the clean func so that only this placeholder spends.
    inner_rule(policy).func = "@@hosts@@";
    values_of<vars::Func>(inner_of(policy), 2)[0] =
        std::string(kMaxSubstitutionBytes - 9 - 2 + extra, 'h');
    std::optional<std::string> found = find_unsafe_policy_text(policy);
    if (extra == 0) {
      EXPECT_EQ(found, std::nullopt);
    } else {
      EXPECT_EQ(found,
                std::string(R"(module "net"/"inner": rule 1: func "@@hosts@@")") + kTooLarge);
    }
  }
}

// A finding quotes at most 255 bytes of a text, and names a deep module by as many of its keys as
// fit in 255 bytes.
TEST(UnsafePolicyTextTest, FindingsCutLongTextsAndModulePaths) {
  Policy policy = clean_document();
  // Shown with its quotes, the key is 252 bytes; adding "/" and the shown "inner" (7 bytes) gives
  // 260, which is over 255, so the label ends in "/...".
  policy.modules[1].key = std::string(250, 'n');
  // 301 bytes, cut to 255 wherever it is shown, so the carriage return itself is not visible even
  // though it is what is reported.
  inner_of(policy).variables[1].name = std::string(300, 'i') + "\r";
  const std::string cut_name = "\"" + std::string(255, 'i') + "\"...";
  EXPECT_EQ(find_unsafe_policy_text(policy), "module \"" + std::string(250, 'n') +
                                                 "\"/...: variable " + cut_name + ": name " +
                                                 cut_name + " holds a carriage return");

  policy = clean_document();
  Module deep = make_module("deep");
  deep.addon = "a\n";
  // Each pass wraps the module built so far, so the outermost level is level39 and the bad addon
  // sits 41 keys deep under "top".
  for (int level = 0; level < 40; ++level) {
    Module parent = make_module("deep");
    parent.modules.push_back({"level" + std::to_string(level), std::move(deep)});
    deep = std::move(parent);
  }
  policy.modules = {{"top", std::move(deep)}};
  std::optional<std::string> found = find_unsafe_policy_text(policy);
  ASSERT_TRUE(found.has_value());
  // Only the first keys that fit are named; the rest become "/...".
  EXPECT_TRUE(found->starts_with(R"(module "top"/"level39"/"level38"/)")) << *found;
  EXPECT_TRUE(found->ends_with(R"(/...: addon "a\n" holds a line break)")) << *found;
  // The label stays bounded by the key limit whatever the depth.
  EXPECT_LE(found->size(), 300u);
}

}  // namespace
}  // namespace trelis
