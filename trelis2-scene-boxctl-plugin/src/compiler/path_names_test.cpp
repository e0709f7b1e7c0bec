// The user and box names the policy text makes paths of, as the library would refuse them.
#include "compiler/path_names.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/compiler_documents.hpp"

namespace trelis {
namespace {

using testing::box_list;
using testing::make_module;
using testing::make_policy;
using testing::user_protect;

// Module "boxctl" with a box list and protected users, and module "net" holding module "inner".
Policy sound_document() {
  // Module "boxctl" is policy.modules[0], with the box list as variable 0 and user_protect as
  // variable 1; boxes_of, users_of and the indexes given to boxctl_list depend on that order.
  Module boxctl = make_module("boxctl");
  // Every name here is one invalid_name_reason accepts, so the "sound" row expects no findings.
  boxctl.variables = {box_list({{"alice", "work", false}, {"root", "secret", true}}),
                      user_protect({"alice", "bob"})};
  Module net = make_module("netctl");
  Module inner = make_module("inner_t");
  // A path list: the name check reads only box lists and protected users, so nothing in it can
  // produce a finding.
  inner.variables = {{"tools", vars::Path{{"/usr/bin/ping", ""}}}};
  net.modules.push_back({"inner", inner});
  return make_policy({{"boxctl", boxctl}, {"net", net}});
}

std::vector<BoxItem>& boxes_of(Policy& policy) {
  return std::get<vars::Box>(policy.modules[0].module.variables[0].value).value;
}
std::vector<std::string>& users_of(Policy& policy) {
  return std::get<vars::Username>(policy.modules[0].module.variables[1].value).value;
}

// The place NameChecker reports for a list entry of module "boxctl": the variable index, "value",
// "value", then the entry index and the record member, if any.
DocumentPlace boxctl_list(std::size_t variable, std::vector<std::string> tail) {
  DocumentPlace place{
      {"modules", "boxctl", "variables", std::to_string(variable), "value", "value"}};
  place.path.insert(place.path.end(), tail.begin(), tail.end());
  return place;
}

TEST(PathNames, FindsTheNamesTheLibraryRefusesAtTheirPlaces) {
  struct Row {
    const char* name;
    std::function<void(Policy&)> change;
    std::vector<DocumentFinding> found;
  };
  // 256 bytes, one more than a message quotes, so the message shows 255 bytes and then "...".
  const std::string long_name(256, 'u');
  // The last four rows touch names the check skips: a user_protect outside a boxctl module, a
  // second one after the first, one of another kind, and a list of another kind.
  const std::vector<Row> rows = {
      {"sound", [](Policy&) {}, {}},
      {"a box's user name and box name",
       [](Policy& p) {
         // Pushed as the third entry, so the places keep index "2" while the messages count from
         // 1; the user name comes before the box name because check is called in that order.
         boxes_of(p).push_back({"../../etc", "", true});
       },
       {{boxctl_list(0, {"2", "username"}),
         R"(module "boxctl": variable "box_list": entry 3: user name "../../etc": it holds "/")"},
        {boxctl_list(0, {"2", "box"}),
         R"(module "boxctl": variable "box_list": entry 3: box name "": it is empty)"}}},
      {"protected users",
       [](Policy& p) {
         // "ok" passes, so only entries 1 and 3 are reported, at places "0" and "2".
         users_of(p) = {"a\tb", "ok", ".."};
       },
       {{boxctl_list(1, {"0"}),
         R"(module "boxctl": variable "user_protect": entry 1: user name "a\tb": it holds a control character)"},
        {boxctl_list(1, {"2"}),
         R"(module "boxctl": variable "user_protect": entry 3: user name "..": it names a directory itself)"}}},
      {"a name too long, shown cut",
       [&](Policy& p) { boxes_of(p)[0].box_name = long_name; },
       {{boxctl_list(0, {"0", "box"}),
         R"(module "boxctl": variable "box_list": entry 1: box name ")" + std::string(255, 'u') +
             R"("...: it is longer than 255 bytes)"}}},
      {"while the box module is off",
       [](Policy& p) {
         // The name check never reads enabled, so a module that is switched off still has its
         // names reported.
         p.modules[0].module.enabled = false;
         boxes_of(p)[1].username = "a\"b";
       },
       {{boxctl_list(0, {"1", "username"}),
         R"(module "boxctl": variable "box_list": entry 2: user name "a\"b": it holds a double quote)"}}},
      {"a box list of a nested module under another name",
       [](Policy& p) {
         // Variable index 1 because inner already holds "tools"; the list is found by its kind,
         // not its name, and the place walks both module keys.
         p.modules[1].module.modules[0].module.variables.push_back(
             {"boxes", vars::Box{{{"u", "/", false}}}});
       },
       {{{{"modules", "net", "modules", "inner", "variables", "1", "value", "value", "0", "box"}},
         R"(module "net"/"inner": variable "boxes": entry 1: box name "/": it holds "/")"}}},
      {"a list with a long name, and a name with an escape sequence",
       [](Policy& p) {
         p.modules[1].module.modules[0].module.variables.push_back(
             {std::string(300, 'b'), vars::Box{{{"u\x1b[2J", "w", false}}}});
       },
       {{{{"modules", "net", "modules", "inner", "variables", "1", "value", "value", "0",
           "username"}},
         R"(module "net"/"inner": variable ")" + std::string(255, 'b') +
             R"("...: entry 1: user name "u\u{1b}[2J": it holds a control character)"}}},
      {"protected users of a nested boxctl module",
       [](Policy& p) {
         // A module of type "boxctl" nested under "net": its protected users are checked because
         // the check goes by the type, at any depth.
         Module nested = make_module("boxctl");
         nested.variables = {user_protect({"x/y"})};
         p.modules[1].module.modules.push_back({"b2", nested});
       },
       {{{{"modules", "net", "modules", "b2", "variables", "0", "value", "value", "0"}},
         R"(module "net"/"b2": variable "user_protect": entry 1: user name "x/y": it holds "/")"}}},
      // What the compiler makes no path of.
      {"user names outside a boxctl module",
       [](Policy& p) { p.modules[1].module.variables.push_back(user_protect({""})); },
       {}},
      {"a second user_protect",
       [](Policy& p) { p.modules[0].module.variables.push_back(user_protect({""})); },
       {}},
      {"a user_protect of another kind",
       [](Policy& p) { p.modules[0].module.variables[1].value = vars::Path{{""}}; },
       {}},
      {"other lists",
       [](Policy& p) {
         p.modules[0].module.variables.push_back({"x", vars::Kmod{{"/"}}});
       },
       {}},
  };
  // A fresh document for each row keeps one row's changes out of the next; the findings must match
  // in order and in place.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Policy policy = sound_document();
    row.change(policy);
    EXPECT_EQ(find_invalid_path_names(policy), row.found);
  }
}

}  // namespace
}  // namespace trelis
