// Writing the scene document, and saving and loading it as a file.
#include "document/policy_json.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace trelis {
namespace {

using testing::TempDir;

// A module with no children, whose interactive and addon values are not the defaults, so round
// trips are checked on set values.
Module leaf_module(std::string type) {
  Module m;
  m.type = std::move(type);
  m.interactive = Interactive::Disabled;
  m.addon = "leaf";
  return m;
}

// A document using every field, every variable kind and every element record.
Policy full_policy() {
  Module box;
  box.type = "box";
  box.enabled = true;
  box.interactive = Interactive::Authorize;
  // The quote, backslash, newline and non-ASCII letters exercise string escaping and UTF-8 on both
  // the write and the read side.
  box.addon = "a\"ddon\\ with \n escapes and ünïcødé";
  Module nested = leaf_module("nested");
  // This builds three levels of modules: box holds "zeta", which holds "deeper".
  nested.modules.push_back({"deeper", leaf_module("deepest")});
  // "zeta" is inserted before "alpha" so that the round-trip test can show that child modules keep
  // insertion order rather than sorted order.
  box.modules.push_back({"zeta", std::move(nested)});
  box.modules.push_back({"alpha", leaf_module("second")});
  // The first rule has no name. As the fixed-layout test shows, such a rule is written without a
  // "name" key.
  box.rules.push_back(PolicyRule{std::nullopt,
                                 "op",
                                 "root",
                                 "/usr/bin/tansel",
                                 "/home/*/.box",
                                 "dir",
                                 {"read", "write"},
                                 "f()",
                                 "eval()"});
  box.rules.push_back(PolicyRule{"named", "op2", "*", "s", "o", "file", {}, "", ""});
  // The values include the edges: the int32 minimum in a uid, 4294967295 as a u32 pid, an empty
  // package list, and a pvid with null serial and name.
  box.variables = {
      {"uid", vars::Uid{{1000, -1, std::numeric_limits<std::int32_t>::min()}}},
      {"username", vars::Username{{"alice", "bob"}}},
      {"kmod", vars::Kmod{{"usb_storage"}}},
      {"path", vars::Path{{"/etc/passwd"}}},
      {"package", vars::Package{{}}},
      {"pvid", vars::Pvid{{Pvid{-3, 4294967295u, 0, "serial-1", "Disk"},
                           Pvid{2, 1, 2, std::nullopt, std::nullopt}}}},
      {"netcard", vars::Netcard{{Netcard{"wlan0", NetcardType::WirelessCard},
                                 Netcard{"eth0", NetcardType::Netcard}}}},
      {"box_list", vars::Box{{BoxItem{"user1", "work", false}, BoxItem{"root", "secret", true}}}},
      {"func", vars::Func{{"check"}}},
      {"path_package", vars::PathPackage{{"/usr/bin/x:pkg"}}},
      {"text", vars::Text{"plain text"}},
      {"integer", vars::Integer{-42}},
      {"boolean", vars::Boolean{true}},
  };

  Policy policy;
  policy.scene = "box";
  policy.enabled = true;
  policy.addon = "scene addon";
  policy.priority = -7;
  policy.audit = true;
  policy.interactive = Interactive::Notice;
  policy.third_party = true;
  // The version is the int32 maximum, 2147483647.
  policy.version = 2147483647;
  policy.modules.push_back({"boxctl", std::move(box)});
  policy.modules.push_back({"another", leaf_module("other")});
  return policy;
}

// The policy is written to a real file and loaded back. The explicit key checks tie child order to
// insertion order, independent of how equality compares modules.
TEST(PolicyJson, WriteThenLoadKeepsEveryFieldAndModuleOrder) {
  TempDir dir;
  Policy policy = full_policy();
  dir.write("scene.json", serialize_policy(policy).value());
  auto loaded = load_policy(dir.file("scene.json"));
  ASSERT_TRUE(loaded) << loaded.error().joined();
  EXPECT_EQ(*loaded, policy);
  ASSERT_EQ(loaded->modules[0].module.modules.size(), 2u);
  EXPECT_EQ(loaded->modules[0].module.modules[0].key, "zeta");
  EXPECT_EQ(loaded->modules[0].module.modules[1].key, "alpha");
}

// The flags are set after building, and the loaded result is compared with a fresh
// `full_policy()`. Both checks show the flags do not survive, and `find` shows that no text
// containing "changed" is written.
TEST(PolicyJson, ChangeFlagsAreNeverWritten) {
  Policy policy = full_policy();
  policy.modules[0].module.section_changed = true;
  policy.modules[0].module.enable_dyn_changed = true;
  auto json = serialize_policy(policy);
  ASSERT_TRUE(json);
  EXPECT_EQ(json->find("changed"), std::string::npos);
  auto loaded = parse_policy(*json);
  ASSERT_TRUE(loaded) << loaded.error().joined();
  EXPECT_EQ(*loaded, full_policy());
}

// Pins the exact text: two-space indentation, the fixed key order, an unnamed rule without "name",
// null for an absent serial, "[]" for an empty list, and the module's "addon" after its variables.
TEST(PolicyJson, WritesTheFixedLayout) {
  Module box;
  box.type = "box";
  box.enabled = true;
  box.interactive = Interactive::Authorize;
  box.rules.push_back(PolicyRule{std::nullopt, "op", "u", "s", "o", "dir", {"read"}, "f", "e"});
  box.rules.push_back(PolicyRule{"n", "op", "u", "s", "o", "dir", {}, "", ""});
  box.variables = {
      {"box_list", vars::Box{{BoxItem{"zoë", "w\"b", true}}}},
      {"user_protect", vars::Username{}},
      {"pvid", vars::Pvid{{Pvid{1, 2, 3, std::nullopt, "x"}}}},
      {"on", vars::Boolean{false}},
      {"n", vars::Integer{-5}},
  };
  Policy policy;
  policy.scene = "box";
  policy.priority = 3;
  policy.version = 1;
  policy.modules.push_back({"boxctl", std::move(box)});

  const std::string expected = R"({
  "scene": "box",
  "enabled": false,
  "addon": "",
  "priority": 3,
  "audit": false,
  "interactive": "disabled",
  "third_party": false,
  "version": 1,
  "modules": {
    "boxctl": {
      "type": "box",
      "enabled": true,
      "interactive": "authorize",
      "modules": {},
      "rules": [
        {
          "operation": "op",
          "user": "u",
          "subject": "s",
          "object": "o",
          "object_type": "dir",
          "permission": [
            "read"
          ],
          "func": "f",
          "eval_func": "e"
        },
        {
          "name": "n",
          "operation": "op",
          "user": "u",
          "subject": "s",
          "object": "o",
          "object_type": "dir",
          "permission": [],
          "func": "",
          "eval_func": ""
        }
      ],
      "variables": [
        {
          "name": "box_list",
          "value": {
            "type": "box",
            "value": [
              {
                "username": "zoë",
                "box": "w\"b",
                "hide": true
              }
            ]
          }
        },
        {
          "name": "user_protect",
          "value": {
            "type": "username",
            "value": []
          }
        },
        {
          "name": "pvid",
          "value": {
            "type": "pvid",
            "value": [
              {
                "usb_type": 1,
                "pid": 2,
                "vid": 3,
                "serial": null,
                "name": "x"
              }
            ]
          }
        },
        {
          "name": "on",
          "value": false
        },
        {
          "name": "n",
          "value": -5
        }
      ],
      "addon": ""
    }
  }
})";
  EXPECT_EQ(serialize_policy(policy).value(), expected);
}

TEST(PolicyJson, WritesEmptyModulesOnTheKeysLineAndEscapesControlCharacters) {
  Policy policy;
  policy.scene = "tab\there \x01";
  auto json = serialize_policy(policy);
  ASSERT_TRUE(json);
  EXPECT_EQ(*json, R"({
  "scene": "tab\there \u0001",
  "enabled": false,
  "addon": "",
  "priority": 0,
  "audit": false,
  "interactive": "disabled",
  "third_party": false,
  "version": 0,
  "modules": {}
})");
}

// Byte 0xff is not valid UTF-8, so serialization fails with this message instead of writing the
// string.
TEST(PolicyJson, RefusesToSerializeInvalidUtf8) {
  Policy policy;
  policy.addon = "bad \xff byte";
  auto json = serialize_policy(policy);
  ASSERT_FALSE(json);
  EXPECT_EQ(json.error().joined(), "a string is not valid UTF-8");
}

// Each failure carries its context. A missing file gives the read context plus the OS message. A
// document lacking fields gives the deserialization context, with the position of the first
// missing required field.
TEST(PolicyJson, LoadAddsItsContexts) {
  TempDir dir;
  auto missing = load_policy(dir.file("none.json"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().joined(), "failed to read plugin policy json from file " +
                                          dir.file("none.json") +
                                          ": No such file or directory (os error 2)");

  dir.write("bad.json", "{\"scene\": \"box\"}");
  auto bad = load_policy(dir.file("bad.json"));
  ASSERT_FALSE(bad);
  // `{"scene": "box"}` is 16 characters long, so column 16 is its closing brace. That is where the
  // absence of "enabled" is noticed.
  EXPECT_EQ(bad.error().joined(),
            "when deserializing loaded json bytes to policy: missing field `enabled` at line 1 "
            "column 16");
}

}  // namespace
}  // namespace trelis
