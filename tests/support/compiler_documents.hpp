// Small builders of scene documents for the compiler tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "document/policy.hpp"

namespace trelis::testing {

// An allow rule for any user ("*") on an object of type file; `func` stays empty unless given.
inline PolicyRule make_rule(std::string subject, std::string object,
                            std::vector<std::string> permission, std::string func = "") {
  PolicyRule rule;
  rule.operation = "allow";
  rule.user = "*";
  rule.subject = std::move(subject);
  rule.object = std::move(object);
  rule.object_type = "file";
  rule.permission = std::move(permission);
  rule.func = std::move(func);
  return rule;
}

// The module is enabled unless `enabled` is passed as false.
inline Module make_module(std::string type, bool enabled = true) {
  Module module;
  module.type = std::move(type);
  module.enabled = enabled;
  return module;
}

// An enabled scene named "demo" at priority 5, holding `modules` in the order given (none by
// default).
inline Policy make_policy(std::vector<NamedModule> modules = {}) {
  Policy policy;
  policy.scene = "demo";
  policy.enabled = true;
  policy.priority = 5;
  policy.modules = std::move(modules);
  return policy;
}

// A box list under the key "box_list"; user_protect below builds a list of user names under
// "user_protect" the same way.
inline Variable box_list(std::vector<BoxItem> boxes) {
  return {"box_list", vars::Box{std::move(boxes)}};
}

inline Variable user_protect(std::vector<std::string> users) {
  return {"user_protect", vars::Username{std::move(users)}};
}

}  // namespace trelis::testing
