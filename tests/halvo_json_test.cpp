// --json of check, merge, sync and config get: one JSON object on standard output that names the
// same facts as the command's text output.
#include "document/json_assert.hpp"  // before RapidJSON's headers

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "sandbox_fixture.hpp"
#include "scene_fixtures.hpp"

namespace trelis::testing {
namespace {

using Lines = std::vector<std::string>;

constexpr const char* kVendor = "/run/vendor.json";
constexpr const char* kConfig = "/etc/trelis-scene/config.json";

RunResult tool(Lines args) {
  args.insert(args.begin(), kHalvoTool);
  return run(args);
}

std::string text_of(const rapidjson::Value& value) {
  return std::string(value.GetString(), value.GetStringLength());
}

// The text that the command prints, made again from its JSON object: the lines of each file
// (as -v and -n print them), the sync's line, the diff, the value of config get, and on standard
// error the warnings, the findings of check and the error.
struct Rendered {
  std::string out;
  std::string err;
};
Rendered render(const rapidjson::Document& json) {
  Rendered text;
  const bool dry_run = json["dry_run"].IsBool() && json["dry_run"].GetBool();
  for (const auto& warning : json["warnings"].GetArray()) text.err += text_of(warning) + "\n";
  if (json["findings"].IsArray()) {
    for (const auto& finding : json["findings"].GetArray()) {
      text.err += text_of(finding["file"]);
      if (!finding["line"].IsNull()) {
        text.err += ":" + std::to_string(finding["line"].GetUint()) + ":" +
                    std::to_string(finding["column"].GetUint());
      }
      text.err += ": " + text_of(finding["message"]) + "\n";
    }
  }
  if (json["files"].IsArray()) {
    for (const auto& file : json["files"].GetArray()) {
      const std::string verb = !file["changed"].GetBool() ? "unchanged "
                               : dry_run                  ? "would change "
                                                          : "changed ";
      text.out += verb + text_of(file["path"]) + "\n";
    }
  }
  if (json["deployment"].IsString()) {
    const std::string deployment = text_of(json["deployment"]);
    EXPECT_TRUE(deployment == "full" || deployment == "next_start") << deployment;
    text.out += deployment == "full"
                    ? std::string(dry_run ? "sync: would deploy" : "sync: deployed") +
                          " the policy in full\n"
                    : std::string(dry_run ? "sync: would compile" : "sync: compiled") +
                          " the policy for the next start: the framework is not active\n";
  }
  if (json["diff"].IsString()) text.out += text_of(json["diff"]);
  if (json["config"].IsObject()) {
    const auto& flag = json["config"]["box_enabled"];
    text.out += flag.IsBool() && flag.GetBool() ? "true" : "false";
  }
  if (json["error"].IsString()) text.err += text_of(json["error"]) + "\n";
  return text;
}

struct Row {
  const char* name;
  std::function<void(Sandbox&)> prepare;  // run before each form
  Lines text_args;
  Lines json_args;
  const char* command;
  std::function<std::string(const std::string&)> text_out;  // what of standard output to compare
};

std::string as_is(const std::string& out) {
  return out;
}

// Standard output without merge -v's last line, which restates the command line.
std::string without_merge_summary(const std::string& out) {
  const std::size_t at = out.find("merge: merged ");
  return at == std::string::npos ? out : out.substr(0, at);
}

class HalvoJson : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    sandbox->set_framework_status("1");
  }
};

TEST_F(HalvoJson, EachCommandsObjectNamesTheFactsOfItsText) {
  const std::string base = box_scene(true, "disabled", "", R"("alice")");
  const std::string vendor =
      box_scene(true, "disabled", "", R"("bob", "../x")") + "\n";  // one refused name
  std::string typo = vendor;
  typo.replace(typo.find(R"("boxctl": {)"), 11, R"("box_ctl": {)");
  auto scene_and_vendor = [&](const std::string& added) {
    return [&base, added](Sandbox& box) {
      box.write_scene(base);
      box.write_file(kVendor, added);
      box.write_file(kPolicyText, "old policy text\n");
    };
  };
  const Lines merge = {"merge", "-b", kSceneDocument, "-a", kVendor, "-o", kSceneDocument};
  auto with = [](Lines args, const Lines& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const std::vector<Row> rows = {
      {"check with warnings",
       scene_and_vendor(typo),
       {"check", "-b", kSceneDocument, kVendor},
       {"check", "--json", "-b", kSceneDocument, kVendor},
       "check",
       as_is},
      {"check, sound",
       scene_and_vendor(base),
       {"check", kVendor},
       {"check", kVendor, "--json"},
       "check",
       as_is},
      {"merge", scene_and_vendor(vendor), with(merge, {"-v"}), with(merge, {"--json"}), "merge",
       without_merge_summary},
      {"merge with a typo, dry run", scene_and_vendor(typo), with(merge, {"-n"}),
       with(merge, {"-n", "--json"}), "merge", as_is},
      {"merge, dry run", scene_and_vendor(vendor), with(merge, {"-n"}),
       with(merge, {"--json", "-n"}), "merge", as_is},
      {"merge --strict", scene_and_vendor(vendor), with(merge, {"--strict"}),
       with(merge, {"--strict", "--json"}), "merge", as_is},
      {"merge of a missing file",
       [](Sandbox& box) {
         box.write_scene(box_scene());
         std::filesystem::remove(kVendor);
       },
       merge, with(merge, {"--json"}), "merge", as_is},
      {"sync",
       scene_and_vendor(base),
       {"sync", "-v", "all"},
       {"sync", "all", "--json"},
       "sync",
       as_is},
      {"sync, dry run",
       scene_and_vendor(base),
       {"sync", "-n", "all"},
       {"sync", "--json", "-n", "-a"},
       "sync",
       as_is},
      {"sync, inactive framework",
       [&](Sandbox& box) {
         scene_and_vendor(base)(box);
         box.set_framework_status("0");
       },
       {"sync", "-v", "all"},
       {"sync", "--json", "all"},
       "sync",
       as_is},
      {"config get",
       [](Sandbox& box) { box.write_file(kConfig, R"({"box_enabled": true})"); },
       {"config", "get", "--box-enabled"},
       {"config", "get", "--json"},
       "config get",
       as_is},
      {"config get, missing file",
       [](Sandbox&) {},
       {"config", "get", "--box-enabled"},
       {"config", "get", "--box-enabled", "--json"},
       "config get",
       as_is},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.prepare(*sandbox);
    RunResult text = tool(row.text_args);
    row.prepare(*sandbox);
    RunResult json = tool(row.json_args);

    rapidjson::Document parsed;
    parsed.Parse(json.out.c_str());
    ASSERT_FALSE(parsed.HasParseError()) << json.out;
    ASSERT_TRUE(parsed.IsObject());
    for (const char* key : {"command", "exit_status", "error", "dry_run", "files", "deployment",
                            "diff", "warnings", "findings", "config"}) {
      EXPECT_TRUE(parsed.HasMember(key)) << key;
    }
    EXPECT_EQ(text_of(parsed["command"]), row.command);
    EXPECT_EQ(parsed["exit_status"].GetInt(), text.exit_code);
    EXPECT_EQ(json.exit_code, text.exit_code);
    EXPECT_EQ(json.out.back(), '\n');
    EXPECT_EQ(json.out.find('\n'), json.out.size() - 1) << "one line";

    const Rendered rendered = render(parsed);
    EXPECT_EQ(rendered.out, row.text_out(text.out));
    std::string text_err = text.err;
    if (const std::size_t at = text_err.find(": 1 warning, which --strict makes errors");
        at != std::string::npos) {
      text_err.erase(text_err.rfind('\n', at) + 1);
    }
    EXPECT_EQ(rendered.err, text_err);
    // check's findings are its output, and move into the object; the others' standard error
    // stays as it is.
    EXPECT_EQ(json.err, row.command == std::string("check") ? "" : text.err);
  }
}

}  // namespace
}  // namespace trelis::testing
