// --json of every command: one JSON object on standard output, in the one schema that the manual
// page's JSON OUTPUT writes down, naming the same facts as the command's text.
#include "document/document.hpp"  // before RapidJSON's headers

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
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

RunResult tool(Lines args, bool as_nobody = false) {
  args.insert(args.begin(), kHalvoTool);
  if (as_nobody) {
    args.insert(args.begin(),
                {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  return run(args);
}

std::string text_of(const rapidjson::Value& value) {
  return std::string(value.GetString(), value.GetStringLength());
}

// One member of the schema: its name, the JSON types its value may have, and when it is an
// object whose members the schema lists, those.
struct Member {
  std::string name;
  std::set<std::string> types;
  std::vector<Member> members = {};
};

// The manual page's JSON OUTPUT, as its lists write it down: the members of every object, those
// status adds, those it adds where root reads a journal, and those of a journal entry, each
// ".It Li NAME Pq TYPES", an object's own in a list nested under it.
struct Schema {
  std::vector<Member> every;
  std::vector<Member> status;
  std::vector<Member> journal;
  std::vector<Member> entry;
};

Schema read_schema() {
  std::ifstream page(TRELIS_MANUAL_PAGE);
  const std::regex item(R"(^\.It Li (\S+) Pq (.+)$)");
  const std::regex type(R"(string|number|boolean|array|object|null)");
  Schema schema;
  std::vector<std::vector<Member>*> lists = {&schema.every, &schema.status, &schema.journal,
                                             &schema.entry};
  std::size_t list = 0;
  bool in_section = false;
  int depth = 0;
  for (std::string line; std::getline(page, line);) {
    if (line.starts_with(".Sh ")) in_section = line == ".Sh JSON OUTPUT";
    if (!in_section) continue;
    if (line.starts_with(".Bl ")) ++depth;
    if (line == ".El" && --depth == 0) ++list;
    std::smatch found;
    if (depth < 1 || depth > 2 || list >= lists.size() || !std::regex_match(line, found, item))
      continue;
    Member member{found[1], {}};
    const std::string types = found[2];
    for (std::sregex_iterator it(types.begin(), types.end(), type), end; it != end; ++it) {
      member.types.insert(it->str());
    }
    std::vector<Member>& members = *lists[list];
    if (depth == 2 && !members.empty()) {
      members.back().members.push_back(std::move(member));
    } else if (depth == 1) {
      members.push_back(std::move(member));
    }
  }
  return schema;
}

std::string type_of(const rapidjson::Value& value) {
  if (value.IsString()) return "string";
  if (value.IsNumber()) return "number";
  if (value.IsBool()) return "boolean";
  if (value.IsArray()) return "array";
  if (value.IsObject()) return "object";
  return "null";
}

// `value` is an object with `members` in their order, each of a type the schema allows, and each
// object among them with its own members where the schema lists them.
void expect_members(const std::vector<Member>& members, const rapidjson::Value& value,
                    const std::string& where) {
  ASSERT_TRUE(value.IsObject()) << where;
  Lines names;
  for (const auto& member : value.GetObject()) names.push_back(text_of(member.name));
  Lines expected_names;
  for (const Member& member : members) expected_names.push_back(member.name);
  EXPECT_EQ(names, expected_names) << where;
  for (const Member& member : members) {
    if (!value.HasMember(member.name.c_str())) continue;
    const rapidjson::Value& found = value[member.name.c_str()];
    EXPECT_EQ(member.types.count(type_of(found)), 1U)
        << where << member.name << " is " << type_of(found);
    if (!member.members.empty() && found.IsObject())
      expect_members(member.members, found, where + member.name + ".");
  }
}

// The object has the members of the schema in its order (every object's, then for status its
// own, with the journal's before "state" when it has them), each of a type the schema allows;
// history's entries and history show's entry have an entry's members.
void expect_schema(const Schema& schema, const rapidjson::Document& json) {
  std::vector<const Member*> expected;
  for (const Member& member : schema.every) expected.push_back(&member);
  if (json.HasMember("framework")) {
    for (const Member& member : schema.status) {
      if (member.name == "state" && json.HasMember("last_change_time")) {
        for (const Member& added : schema.journal) expected.push_back(&added);
      }
      expected.push_back(&member);
    }
  }
  Lines names;
  for (const auto& member : json.GetObject()) names.push_back(text_of(member.name));
  Lines expected_names;
  for (const Member* member : expected) expected_names.push_back(member->name);
  EXPECT_EQ(names, expected_names);
  for (const Member* member : expected) {
    if (!json.HasMember(member->name.c_str())) continue;
    EXPECT_EQ(member->types.count(type_of(json[member->name.c_str()])), 1U)
        << member->name << " is " << type_of(json[member->name.c_str()]);
  }
  if (json.HasMember("entries") && json["entries"].IsArray()) {
    for (const auto& entry : json["entries"].GetArray()) expect_members(schema.entry, entry, "");
  }
  if (json.HasMember("entry") && json["entry"].IsObject())
    expect_members(schema.entry, json["entry"], "");
}

// The text that the command prints, made again from its JSON object: the value of config get,
// on a dry run the flags' changes, the files' lines and the notes (as -v or a dry run shows
// them), the diff; on standard error the warnings, the findings of check, its notes and the
// error.
struct Rendered {
  std::string out;
  std::string err;
};
Rendered render(const rapidjson::Document& json, bool verbose) {
  Rendered text;
  const bool dry_run = json["dry_run"].IsBool() && json["dry_run"].GetBool();
  auto value_text = [](const rapidjson::Value& value) -> std::string {
    if (value.IsNull()) return "null";
    return value.GetBool() ? "true" : "false";
  };
  if (json["value"].IsBool()) text.out += value_text(json["value"]);
  if (dry_run && json["changes"].IsArray()) {
    for (const auto& change : json["changes"].GetArray()) {
      text.out += text_of(change["key"]) + ": " + value_text(change["before"]) + " -> " +
                  value_text(change["after"]) + "\n";
    }
  }
  for (const auto& warning : json["warnings"].GetArray()) text.err += text_of(warning) + "\n";
  const bool check = json["findings"].IsArray();
  if (check) {
    for (const auto& finding : json["findings"].GetArray()) {
      text.err += text_of(finding["file"]);
      if (!finding["line"].IsNull()) {
        text.err += ":" + std::to_string(finding["line"].GetUint()) + ":" +
                    std::to_string(finding["column"].GetUint());
      }
      text.err += ": " + text_of(finding["message"]) + "\n";
    }
  }
  if (json["files"].IsArray() && (verbose || dry_run)) {
    for (const auto& file : json["files"].GetArray()) {
      const std::string verb = !file["changed"].GetBool() ? "unchanged "
                               : dry_run                  ? "would change "
                                                          : "changed ";
      text.out += verb + text_of(file["path"]) + "\n";
    }
  }
  for (const auto& note : json["notes"].GetArray()) {
    if (check) {
      text.err += text_of(note) + "\n";
    } else if (verbose || dry_run) {
      text.out += text_of(note) + "\n";
    }
  }
  if (json["diff"].IsString()) text.out += text_of(json["diff"]);
  if (json["error"].IsString()) text.err += text_of(json["error"]) + "\n";
  return text;
}

// The facts of status's object in its table.
void expect_status_facts(const rapidjson::Document& json, const RunResult& text) {
  for (const char* key : {"framework", "policy_text", "edition"}) {
    EXPECT_NE(text.out.find(text_of(json[key])), std::string::npos) << key << " in " << text.out;
  }
  if (json.HasMember("last_change_time")) {
    EXPECT_NE(text.out.find("\nlast change      " + text_of(json["last_change_time"]) + " by " +
                            text_of(json["last_change_by"]) + "\n"),
              std::string::npos)
        << text.out;
  }
  if (json["scene_error"].IsString()) {
    EXPECT_EQ(text.err, text_of(json["scene_error"]) + "\n");
  }
}

// The entries of history's object are its lines, in order.
void expect_history_facts(const rapidjson::Document& json, const RunResult& text) {
  std::istringstream lines(text.out);
  rapidjson::SizeType count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_LT(count, json["entries"].Size()) << text.out;
    EXPECT_TRUE(line.starts_with(std::to_string(json["entries"][count]["seq"].GetUint64()) + " "))
        << line;
  }
  EXPECT_EQ(count, json["entries"].Size());
}

// Each number and plain text of the object's entry as history show's lines name it ("who.pid",
// its value), the sync mode asked for by its name aside.
void expect_field_lines(const rapidjson::Value& object, const std::string& prefix,
                        const std::string& text) {
  for (const auto& member : object.GetObject()) {
    const std::string key = prefix + text_of(member.name);
    const rapidjson::Value& value = member.value;
    std::string shown;
    if (value.IsObject()) {
      expect_field_lines(value, key + ".", text);
    } else if (value.IsUint64() && key != "deployment.asked") {
      shown = std::to_string(value.GetUint64());
    } else if (value.IsString() && value.GetStringLength() > 0) {
      shown = text_of(value);
    }
    if (shown.empty()) continue;
    std::optional<std::string> line_value;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with(key + " ")) continue;
      line_value = line.substr(line.find_first_not_of(' ', key.size()));
      break;
    }
    EXPECT_EQ(line_value, shown) << key << " in " << text;
  }
}

// history show's entry heads its text, one field a line, its diff follows after a blank line.
void expect_entry_facts(const rapidjson::Document& json, const RunResult& text) {
  EXPECT_TRUE(text.out.starts_with("seq ")) << text.out;
  expect_field_lines(json["entry"], "", text.out);
  ASSERT_TRUE(json["diff"].IsString());
  EXPECT_TRUE(text.out.ends_with("\n\n" + text_of(json["diff"]))) << text.out;
}

struct Row {
  const char* name;
  std::function<void(Sandbox&)> prepare;  // run before each form
  Lines text_args;
  Lines json_args;
  const char* command;
  // How the facts of the object are checked against the text: by default as render() makes the
  // text again.
  std::function<void(const rapidjson::Document&, const RunResult&)> same_facts = {};
  bool as_nobody = false;
  std::string shows = {};  // what the text shows (on standard output, or else on standard error)
};

// Every command, text and JSON, with a journal of two entries to show.
class HalvoJson : public SandboxTest {
 protected:
  Sandbox::Options sandbox_options() const override {
    Sandbox::Options options;
    options.journal = true;
    options.framework_status = "1";
    return options;
  }
  void SetUp() override {
    SandboxTest::SetUp();
    sandbox->write_file(kBasePolicy, "base");
    sandbox->write_file(kPolicyText, "old policy text");
    sandbox->write_scene(box_scene(true, "disabled", "", R"("alice")"));
    ASSERT_EQ(call({"add_user_protect", "bob"}), 0);
    ASSERT_EQ(call({"add_user_protect", "carol"}), 0);
    after_second_ = sandbox->read_scene();
  }
  std::string after_second_;
};

TEST_F(HalvoJson, EveryCommandsObjectFollowsTheSchemaAndNamesTheFactsOfItsText) {
  const Schema schema = read_schema();
  ASSERT_FALSE(schema.every.empty());
  ASSERT_FALSE(schema.status.empty());
  ASSERT_FALSE(schema.journal.empty());
  ASSERT_FALSE(schema.entry.empty());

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
  const std::string second = after_second_;
  auto second_version = [&second](Sandbox& box) {
    box.write_scene(second);
    box.write_file(kPolicyText, "old policy text");
  };
  auto nothing = [](Sandbox&) {};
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
       "check"},
      {"check, strict",
       scene_and_vendor(typo),
       {"check", "--strict", "-b", kSceneDocument, kVendor},
       {"check", "--strict", "--json", "-b", kSceneDocument, kVendor},
       "check"},
      {"check, sound",
       scene_and_vendor(base),
       {"check", kVendor},
       {"check", kVendor, "--json"},
       "check"},
      {"check of a missing file",
       [](Sandbox&) { std::filesystem::remove(kVendor); },
       {"check", kVendor},
       {"check", "--json", kVendor},
       "check"},
      {"merge", scene_and_vendor(vendor), with(merge, {"-v"}), with(merge, {"--json"}), "merge"},
      {"merge with a typo, dry run", scene_and_vendor(typo), with(merge, {"-n"}),
       with(merge, {"-n", "--json"}), "merge"},
      {"merge, dry run", scene_and_vendor(vendor), with(merge, {"-n"}),
       with(merge, {"--json", "-n"}), "merge"},
      {"merge --strict", scene_and_vendor(vendor), with(merge, {"--strict"}),
       with(merge, {"--strict", "--json"}), "merge"},
      {"merge of a missing file",
       [](Sandbox& box) {
         box.write_scene(box_scene());
         std::filesystem::remove(kVendor);
       },
       merge, with(merge, {"--json"}), "merge"},
      {"sync", scene_and_vendor(base), {"sync", "-v", "all"}, {"sync", "all", "--json"}, "sync"},
      {"sync, dry run",
       scene_and_vendor(base),
       {"sync", "-n", "all"},
       {"sync", "--json", "-n", "-a"},
       "sync"},
      {"sync, inactive framework",
       [&](Sandbox& box) {
         scene_and_vendor(base)(box);
         box.set_framework_status("0");
       },
       {"sync", "-v", "all"},
       {"sync", "--json", "all"},
       "sync"},
      {"sync, failed deployment",
       [&](Sandbox& box) {
         box.set_framework_status("1");
         box.script_result(Standin::Interpreter, "deployPolicy", -1);
       },
       {"sync", "all"},
       {"sync", "all", "--json"},
       "sync"},
      {"config get",
       [](Sandbox& box) { box.write_file(kConfig, R"({"box_enabled": true})"); },
       {"config", "get", "--box-enabled"},
       {"config", "get", "--json", "--box-enabled"},
       "config get"},
      {"config get, missing file",
       [](Sandbox&) { std::filesystem::remove(kConfig); },
       {"config", "get", "--box-enabled"},
       {"config", "get", "--box-enabled", "--json"},
       "config get"},
      {"config set, dry run",
       [](Sandbox& box) { box.write_file(kConfig, R"({"version": 1})"); },
       {"config", "set", "-n", "--box-enabled", "true"},
       {"config", "set", "-n", "--json", "--box-enabled", "true"},
       "config set"},
      {"config set",
       [](Sandbox& box) { box.write_file(kConfig, R"({"version": 1})"); },
       {"config", "set", "-v", "--initialized", "false"},
       {"config", "set", "--json", "--initialized", "false"},
       "config set"},
      {"config set by another user",
       nothing,
       {"config", "set", "--box-enabled", "true"},
       {"config", "set", "--json", "--box-enabled", "true"},
       "config set",
       {},
       true},
      {"status",
       scene_and_vendor(base),
       {"status"},
       {"status", "--json"},
       "status",
       expect_status_facts},
      {"status of an unreadable scene",
       [](Sandbox& box) { box.write_scene("{"); },
       {"status"},
       {"status", "--json"},
       "status",
       expect_status_facts},
      {"status, another user",
       scene_and_vendor(base),
       {"status"},
       {"status", "--json"},
       "status",
       expect_status_facts,
       true},
      {"history", nothing, {"history"}, {"history", "--json"}, "history", expect_history_facts},
      {"history, newest",
       nothing,
       {"history", "-n", "1"},
       {"history", "--json", "-n", "1"},
       "history",
       expect_history_facts},
      {"history of another user", nothing, {"history"}, {"history", "--json"}, "history", {}, true},
      {"history show",
       nothing,
       {"history", "show", "2"},
       {"history", "show", "2", "--json"},
       "history show",
       expect_entry_facts,
       false,
       "\ndeployment.asked         auto\n"},
      {"history show of no such entry",
       nothing,
       {"history", "show", "99"},
       {"history", "show", "--json", "99"},
       "history show",
       {},
       false,
       "the journal holds no entry 99\n"},
      {"history diff from the version in force to the saved document",
       [](Sandbox& box) { box.write_scene(box_scene(true, "disabled", "", R"("zed")")); },
       {"history", "diff"},
       {"history", "diff", "--json"},
       "history diff",
       {},
       false,
       R"("type": "username", "value": ["zed"]}}],)"},
      {"history diff of two entries",
       nothing,
       {"history", "diff", "1", "2"},
       {"history", "diff", "--json", "1", "2"},
       "history diff",
       {},
       false,
       "\n+              \"carol\"\n"},
      {"history diff of one version with itself",
       nothing,
       {"history", "diff", "2", "2"},
       {"history", "diff", "2", "2", "--json"},
       "history diff"},
      {"history diff of no such entry",
       nothing,
       {"history", "diff", "99"},
       {"history", "diff", "--json", "99"},
       "history diff",
       {},
       false,
       "the journal holds no entry 99\n"},
      {"rollback, dry run",
       second_version,
       {"rollback", "-n", "1"},
       {"rollback", "-n", "--json", "1"},
       "rollback",
       {},
       false,
       "\n-              \"carol\"\n"},
      {"rollback",
       second_version,
       {"rollback", "-v", "1"},
       {"rollback", "--json", "1"},
       "rollback"},
      {"rollback to the version in force",
       nothing,
       {"rollback", "-v", "1"},
       {"rollback", "--json", "1"},
       "rollback"},
      {"rollback of no such entry",
       nothing,
       {"rollback", "99"},
       {"rollback", "99", "--json"},
       "rollback"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto prepare = [&] {
      sandbox->script_result(Standin::Interpreter, "deployPolicy", 0);
      row.prepare(*sandbox);
    };
    prepare();
    RunResult text = tool(row.text_args, row.as_nobody);
    prepare();
    RunResult json = tool(row.json_args, row.as_nobody);

    rapidjson::Document parsed;
    parsed.Parse(json.out.c_str());
    ASSERT_FALSE(parsed.HasParseError()) << json.out;
    ASSERT_TRUE(parsed.IsObject()) << json.out;
    expect_schema(schema, parsed);
    EXPECT_EQ(text_of(parsed["command"]), row.command);
    EXPECT_EQ(parsed["exit_status"].GetInt(), text.exit_code);
    EXPECT_EQ(json.exit_code, text.exit_code);
    EXPECT_EQ(json.out.back(), '\n');
    EXPECT_EQ(json.out.find('\n'), json.out.size() - 1) << "one line";

    if (row.same_facts && parsed["error"].IsNull()) {
      row.same_facts(parsed, text);
    } else {
      const bool verbose =
          std::find(row.text_args.begin(), row.text_args.end(), "-v") != row.text_args.end();
      const Rendered rendered = render(parsed, verbose);
      EXPECT_EQ(rendered.out, text.out);
      // The failure's chain is the object's error; the lines beside it on standard error are
      // not.
      EXPECT_NE(text.err.find(rendered.err), std::string::npos) << text.err;
    }
    if (!row.shows.empty()) {
      EXPECT_NE((text.out.empty() ? text.err : text.out).find(row.shows), std::string::npos)
          << text.out << text.err;
    }
    // check's findings are its output, and move into the object; the others' standard error
    // stays as it is.
    EXPECT_EQ(json.err, row.command == std::string("check") ? "" : text.err);
  }
}

}  // namespace
}  // namespace trelis::testing
