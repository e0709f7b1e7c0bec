// The scene document's strict reader: the documents it refuses with their errors, the forms it
// accepts, and the position at the end of every error.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/json_format.hpp"
#include "document/policy_json.hpp"

namespace trelis {
namespace {

// One-line documents built around a module "boxctl" whose parts can be replaced.
struct Doc {
  // Holds every required Policy field except "modules", which text() adds, so an unchanged Doc
  // loads.
  std::string policy_head = R"("scene":"box","enabled":true,"addon":"","priority":1,"audit":false,)"
                            R"("interactive":"notice","third_party":false,"version":2)";
  // Leaves out the optional enable_dyn_changed and section_changed; text() appends modules, rules
  // and variables.
  std::string module_head = R"("type":"t","enabled":true,"interactive":"disabled","addon":"")";
  std::string modules = "{}";
  std::string rules = "[]";
  std::string variables = "[]";

  // The trailing "}}}" closes the module, the modules map and the document, so its last byte is
  // the document's closing brace.
  std::string text() const {
    return "{" + policy_head + R"(,"modules":{"boxctl":{)" + module_head + R"(,"modules":)" +
           modules + R"(,"rules":)" + rules + R"(,"variables":)" + variables + "}}}";
  }
};

// Places raw JSON `value` as the value of a single variable "v" in the module, so each variable
// form can be tried on its own.
std::string with_variable(const std::string& value) {
  Doc doc;
  doc.variables = R"([{"name":"v","value":)" + value + "}]";
  return doc.text();
}

// " at line 1 column N" for the last byte of the first `token` in a one-line `text`.
std::string after(const std::string& text, const std::string& token) {
  // The column is at + token.size(), the 1-based column of the token's last byte: a token "ab"
  // found at index 3 covers bytes 4 and 5, giving column 5. The text has one line, so this equals
  // the byte count the errors carry.
  auto at = text.find(token);
  EXPECT_NE(at, std::string::npos) << token;
  return " at line 1 column " + std::to_string(at + token.size());
}

// Returns "(loaded)" for a document that loads, so a case that wrongly succeeds shows up as a
// readable mismatch. Every refusal must be a single JSON error element.
std::string error_of(const std::string& json) {
  auto parsed = parse_policy(json);
  if (parsed) return "(loaded)";
  EXPECT_EQ(parsed.error().elements().size(), 1u);
  EXPECT_EQ(parsed.error().root().kind, ErrorElementKind::Json);
  return parsed.error().joined();
}

TEST(PolicyJson, RefusesMalformedDocuments) {
  // The message expected for every variable value that no form accepts.
  const std::string kNoMatch = "data did not match any variant of untagged enum VariableTypes";
  struct Case {
    const char* name;
    std::string json;
    std::string error;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, std::string json, std::string error) {
    cases.push_back({name, std::move(json), std::move(error)});
  };

  {
    Doc doc;
    // 13 is the length of `"priority":1,`. A missing field points at the object's closing brace,
    // here the last byte of the document.
    doc.policy_head.erase(doc.policy_head.find(R"("priority":1,)"), 13);
    add("missing priority", doc.text(), "missing field `priority`" + after(doc.text(), "}}}"));
  }
  {
    Doc doc;
    // 8 is the length of `"notice"` with its quotes; the enum's values are matched case by case,
    // so the capitalised form is refused.
    doc.policy_head.replace(doc.policy_head.find(R"("notice")"), 8, R"("Notice")");
    add("capitalised Notice", doc.text(),
        R"(invalid interactive value Notice: failed to convert to Interactive :invalid value "Notice")" +
            after(doc.text(), R"("Notice")"));
  }
  {
    Doc doc;
    // A scalar's error points at its last byte, here the 2.
    doc.policy_head.replace(doc.policy_head.find(R"("notice")"), 8, "2");
    add("interactive as a number", doc.text(),
        "invalid type: integer `2`, expected string representation of interactive enum" +
            after(doc.text(), R"("interactive":2)"));
  }
  {
    Doc doc;
    // The position is the count through the `{` after the root, the first byte of the trailing
    // value.
    add("trailing value", doc.text() + " {}",
        "The document root must not be followed by other values." +
            after(doc.text() + " {", doc.text() + " {"));
    // A NUL byte inside the given text is refused as a trailing value at the NUL itself, unlike
    // the NUL padding that follows the text.
    add("trailing NUL byte", doc.text() + std::string("\0", 1),
        "The document root must not be followed by other values." +
            after(doc.text() + std::string("\0", 1), doc.text() + std::string("\0", 1)));
  }
  // Whitespace only: the error points at the last space, column 2.
  add("empty input", "  ", "The document is empty. at line 1 column 2");
  {
    Doc doc;
    // Prepending a second scene makes the first key in the document the original and the next one
    // the duplicate. The error points at the repeated key's closing quote.
    doc.policy_head = R"("scene":"box",)" + doc.policy_head;
    add("duplicate field in Policy", doc.text(),
        "duplicate field `scene`" + after(doc.text(), R"({"scene":"box","scene")"));
  }
  {
    Doc doc;
    // module_head already has "enabled", so this appends a second one; a key's position is the
    // byte count through its closing quote.
    doc.module_head += R"(,"enabled":false)";
    add("duplicate field in Module", doc.text(),
        "duplicate field `enabled`" + after(doc.text(), R"("addon":"","enabled")"));
  }
  {
    Doc doc;
    // FieldSet tracks optional fields too, so a repeated optional field is refused like a required
    // one.
    doc.module_head += R"(,"section_changed":false,"section_changed":true)";
    add("duplicate change flag", doc.text(),
        "duplicate field `section_changed`" + after(doc.text(), R"(false,"section_changed")"));
  }
  {
    Doc doc;
    doc.rules = R"([{"operation":"o","user":"u","subject":"s","object":"o","object_type":"f",)"
                R"("permission":[],"func":"","eval_func":""}])";
    std::string missing_user = doc.text();
    // 11 is the length of `"user":"u",`. The first `""}` in the text ends eval_func, so the error
    // points at the rule object's closing brace.
    missing_user.erase(missing_user.find(R"("user":"u",)"), 11);
    add("missing rule field", missing_user, "missing field `user`" + after(missing_user, "\"\"}"));
  }
  {
    Doc doc;
    // 12 is the length of `"priority":1`. 2147483648 is one above the int32 maximum; the reader
    // takes it as an int64 and int32 refuses it.
    doc.policy_head.replace(doc.policy_head.find(R"("priority":1)"), 12,
                            R"("priority":2147483648)");
    add("priority above i32", doc.text(),
        "invalid value: integer `2147483648`, expected i32" + after(doc.text(), "2147483648"));
  }
  {
    Doc doc;
    // 11 is the length of `"version":2`; -2147483649 is one below the int32 minimum.
    doc.policy_head.replace(doc.policy_head.find(R"("version":2)"), 11, R"("version":-2147483649)");
    add("version below i32", doc.text(),
        "invalid value: integer `-2147483649`, expected i32" + after(doc.text(), "-2147483649"));
  }
  {
    Doc doc;
    // A number with a fraction becomes a Double node, which the integer reading refuses by type
    // rather than by range.
    doc.policy_head.replace(doc.policy_head.find(R"("priority":1)"), 12, R"("priority":1.5)");
    add("priority as a float", doc.text(),
        "invalid type: floating point `1.5`, expected i32" + after(doc.text(), "1.5"));
  }
  {
    Doc doc;
    // 14 is the length of `"enabled":true`; a quoted "true" is a string and not a boolean.
    doc.policy_head.replace(doc.policy_head.find(R"("enabled":true)"), 14, R"("enabled":"true")");
    add("boolean as a string", doc.text(),
        R"(invalid type: string "true", expected a boolean)" + after(doc.text(), R"("true")"));
  }
  // The document's text that an error quotes has its control characters escaped (C1's CSI in
  // UTF-8 among them), so that no document drives the terminal that shows the error.
  {
    Doc doc;
    doc.policy_head.replace(doc.policy_head.find(R"("notice")"), 8,
                            R"("n\u001b[2J\u0007\r\u009b")");
    add("interactive with control characters", doc.text(),
        R"(invalid interactive value n\u{1b}[2J\u{7}\r\u{9b}: failed to convert to Interactive )"
        R"(:invalid value "n\u{1b}[2J\u{7}\r\u{9b}")" +
            after(doc.text(), R"(\u009b")"));
  }
  {
    Doc doc;
    // Here U+009B arrives as the raw UTF-8 bytes C2 9B and DEL as the raw byte 7F; both are
    // escaped in the message in the same way as the decoded escapes.
    doc.policy_head.replace(doc.policy_head.find(R"("enabled":true)"), 14,
                            "\"enabled\":\"\\u001b]0;x\\u0007\xc2\x9b\x7f\"");
    add("boolean as a string with control characters", doc.text(),
        R"(invalid type: string "\u{1b}]0;x\u{7}\u{9b}\u{7f}", expected a boolean)" +
            after(doc.text(), "\x7f\""));
  }
  {
    Doc doc;
    // A container's error points at its opening bracket, the `{` after "rules":.
    doc.rules = "{}";
    add("rules as an object", doc.text(),
        "invalid type: map, expected a sequence" + after(doc.text(), R"("rules":{)"));
  }
  {
    Doc doc;
    // The same rule: the position is the `[` that opens the value where a map was expected.
    doc.modules = "[]";
    add("modules as an array", doc.text(),
        "invalid type: sequence, expected a map" + after(doc.text(), R"("modules":[)"));
  }
  {
    Doc doc;
    // The uint64 maximum does not fit int64, so it becomes a BigUint node; it is still reported as
    // an integer outside i32 with its full digits.
    doc.policy_head.replace(doc.policy_head.find(R"("priority":1)"), 12,
                            R"("priority":18446744073709551615)");
    add("priority above u64 range of i64", doc.text(),
        "invalid value: integer `18446744073709551615`, expected i32" +
            after(doc.text(), "18446744073709551615"));
  }
  {
    Doc doc;
    // The byte 0xFF never occurs in UTF-8; the error points at it.
    doc.policy_head.replace(doc.policy_head.find(R"("scene":"box")"), 13, "\"scene\":\"b\xffx\"");
    add("invalid UTF-8", doc.text(), "Invalid encoding in string." + after(doc.text(), "\"b\xff"));
  }
  // Found by fuzzing: a multi-byte sequence cut short by the end of the input was read past it.
  add("UTF-8 sequence cut short at the end", "\"a                     \xe0",
      "Invalid encoding in string. at line 1 column 24");
  // \xf3 opens a four-byte sequence but only 'c' and the end follow. Column 68 is the lead byte: 1
  // quote, 64 a's and 2 spaces come before it.
  add("four-byte UTF-8 sequence cut short at the end",
      "\"" + std::string(64, 'a') +
          "  \xf3"
          "c",
      "Invalid encoding in string. at line 1 column 68");
  // The root must be an object; the error points at the array's `[`, column 1.
  add("document as an array", "[]",
      "invalid type: sequence, expected struct Policy at line 1 column 1");

  // Escapes that name no Unicode scalar value point at the first such escape of the string.
  auto bad_escape = [&](const char* name, const std::string& scene, const std::string& bad) {
    // Puts `scene` as the raw text of the scene string. The expected column ends at the last byte
    // of `bad`, the backslash that opens the first invalid escape.
    Doc doc;
    doc.policy_head.replace(doc.policy_head.find(R"("scene":"box")"), 13,
                            "\"scene\":\"" + scene + "\"");
    std::string json = doc.text();
    add(name, json, "The surrogate pair in string is invalid." + after(json, "\"scene\":\"" + bad));
  };
  // Found by fuzzing: RapidJSON let a lone low surrogate through, and the document then could
  // not be saved.
  bad_escape("lone low surrogate", R"(a\udc00b)", "a\\");
  bad_escape("low surrogate before a high one", R"(\udc00\ud800\udc00)", "\\");
  bad_escape("low surrogate before a lone high one", R"(a\udc00\ud800)", "a\\");
  bad_escape("high surrogate not followed by a low one", R"(ab\ud800x)", "ab\\");
  bad_escape("two high surrogates", R"(\ud800\ud800)", "\\");
  {
    Doc doc;
    doc.module_head += R"(,"x\udfff":1)";
    add("lone low surrogate in a key", doc.text(),
        "The surrogate pair in string is invalid." + after(doc.text(), R"("x\)"));
  }

  auto no_match = [&](const char* name, const std::string& value) {
    // The expected position is the value's last byte: the closing brace for an object, the last
    // digit for a number.
    std::string json = with_variable(value);
    add(name, json, kNoMatch + after(json, value));
  };
  no_match("unknown tag", R"({"type":"group","value":[]})");
  // 3000000000 exceeds int32, so the uid form fails and no other form takes the value.
  no_match("uid above i32", R"({"type":"uid","value":[3000000000]})");
  no_match("tag without value", R"({"type":"uid"})");
  no_match("value without tag", R"({"value":[]})");
  no_match("tag not a string", R"({"type":1,"value":[]})");
  // A repeated tag leaves the tagged form unmatched, so the error is the untagged one and not a
  // duplicate-field error.
  no_match("duplicate tag", R"({"type":"uid","type":"uid","value":[]})");
  no_match("list of the wrong type", R"({"type":"username","value":[1]})");
  no_match("float", "1.5");
  no_match("null", "null");
  no_match("integer above i32", "2147483648");
  no_match("bare array", R"(["a"])");
  // This item has box_name but lacks box, so the box form fails; box_name beside box is accepted
  // and ignored.
  no_match("box with box_name",
           R"({"type":"box","value":[{"username":"u","box_name":"b","hide":true}]})");
  no_match("box without hide", R"({"type":"box","value":[{"username":"u","box":"b"}]})");
  no_match("netcard wifi", R"({"type":"netcard","value":[{"name":"w","netcard_type":"wifi"}]})");
  no_match("pvid pid above u32",
           R"({"type":"pvid","value":[{"usb_type":1,"pid":4294967296,"vid":1}]})");
  no_match("pvid negative vid", R"({"type":"pvid","value":[{"usb_type":1,"pid":1,"vid":-1}]})");
  no_match("pvid serial not a string",
           R"({"type":"pvid","value":[{"usb_type":1,"pid":1,"vid":1,"serial":5}]})");

  // Every case is checked even after one fails; the trace names the case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(c.json), c.error);
  }
}

TEST(PolicyJson, ReadsEveryVariableForm) {
  struct Case {
    const char* json;
    VariableTypes value;
  };
  // The forms accept members in any order and skip unknown ones such as "comment". A bare string
  // is Text even when it spells a tag, and the int32 limits are accepted at both ends.
  const Case cases[] = {
      {R"({"type":"uid","value":[1000,-1]})", vars::Uid{{1000, -1}}},
      {R"({"value":["a"],"type":"path"})", vars::Path{{"a"}}},
      {R"({"type":"uid","value":[],"comment":{"x":[1,2]}})", vars::Uid{}},
      {R"({"type":"uid","value":[-2147483648,2147483647]})",
       vars::Uid{{std::numeric_limits<std::int32_t>::min(), 2147483647}}},
      {R"({"type":"pvid","value":[{"usb_type":-1,"pid":4294967295,"vid":0}]})",
       vars::Pvid{{Pvid{-1, 4294967295u, 0, std::nullopt, std::nullopt}}}},
      {R"({"type":"pvid","value":[{"usb_type":1,"pid":2,"vid":3,"serial":null,"name":null}]})",
       vars::Pvid{{Pvid{1, 2, 3, std::nullopt, std::nullopt}}}},
      {R"({"type":"pvid","value":[{"name":"n","serial":"s","vid":3,"pid":2,"usb_type":1}]})",
       vars::Pvid{{Pvid{1, 2, 3, "s", "n"}}}},
      {R"({"type":"netcard","value":[{"name":"a","netcard_type":"wireless_card"},)"
       R"({"netcard_type":"netcard","name":"b","extra":null}]})",
       vars::Netcard{
           {Netcard{"a", NetcardType::WirelessCard}, Netcard{"b", NetcardType::Netcard}}}},
      {R"({"type":"box","value":[{"username":"u","box":"b","hide":true,"box_name":"x"}]})",
       vars::Box{{BoxItem{"u", "b", true}}}},
      {R"({"type":"path_package","value":["p"]})", vars::PathPackage{{"p"}}},
      {R"("just text")", vars::Text{"just text"}},
      {R"("uid")", vars::Text{"uid"}},
      {"7", vars::Integer{7}},
      {"-2147483648", vars::Integer{std::numeric_limits<std::int32_t>::min()}},
      {"true", vars::Boolean{true}},
      {"false", vars::Boolean{false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto policy = parse_policy(with_variable(c.json));
    ASSERT_TRUE(policy) << policy.error().joined();
    // with_variable puts the value in the only variable of the only module.
    EXPECT_EQ(policy->modules.at(0).module.variables.at(0).value, c.value);
  }
}

// What the reader accepts, the writer can save: saved, reloaded and saved again, a document
// keeps its value and its bytes.
TEST(PolicyJson, AcceptedDocumentsRoundTrip) {
  // Covers every simple escape, a surrogate pair, raw multi-byte UTF-8 and an escaped NUL inside a
  // string.
  const std::string names[] = {
      "plain",
      R"(escaped \" \\ \/ \b \f \n \r \t)",
      R"(pair \ud83d\ude00 and \u00e9)",
      "bytes \xf0\x9f\x98\x80 \xc3\xa9",
      R"(\u0000 inside)",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    Doc doc;
    doc.policy_head.replace(doc.policy_head.find(R"("scene":"box")"), 13,
                            "\"scene\":\"" + name + "\"");
    auto loaded = parse_policy(doc.text());
    ASSERT_TRUE(loaded) << loaded.error().joined();
    auto saved = serialize_policy(*loaded);
    ASSERT_TRUE(saved) << saved.error().joined();
    auto reloaded = parse_policy(*saved);
    ASSERT_TRUE(reloaded) << reloaded.error().joined();
    EXPECT_EQ(*reloaded, *loaded);
    // Saving the reloaded document must give the same bytes as the first save.
    EXPECT_EQ(serialize_policy(*reloaded).value(), *saved);
  }
  // Found by fuzzing: a lone low surrogate was accepted and then could not be saved; it is
  // refused now, so what is accepted still saves.
  Doc doc;
  doc.policy_head.replace(doc.policy_head.find(R"("scene":"box")"), 13, R"("scene":"\udc00")");
  EXPECT_FALSE(parse_policy(doc.text()));
}

TEST(PolicyJson, ReadsOptionalFieldsAndIgnoresUnknownKeys) {
  Doc doc;
  // The unknown member is skipped whole, so the "scene" key nested inside it is not taken as the
  // Policy's scene.
  doc.policy_head = R"("unknown":{"scene":[1,{"deep":null}]},)" + doc.policy_head;
  // Both optional module fields are set here; "more" is ignored.
  doc.module_head += R"(,"section_changed":true,"enable_dyn_changed":false,"more":[[]])";
  doc.rules = R"([{"name":null,"operation":"o","user":"u","subject":"s","object":"ob",)"
              R"("object_type":"f","permission":["r"],"func":"","eval_func":"","x":1},)"
              R"({"name":"n","operation":"o","user":"u","subject":"s","object":"ob",)"
              R"("object_type":"f","permission":[],"func":"","eval_func":""}])";
  doc.variables = R"([{"value":true,"name":"b","note":"ignored"}])";
  // Whitespace, including newlines, around the root is accepted.
  auto policy = parse_policy("\n\t " + doc.text() + " \r\n");
  ASSERT_TRUE(policy) << policy.error().joined();
  const Module& box = policy->modules.at(0).module;
  EXPECT_TRUE(box.section_changed);
  EXPECT_FALSE(box.enable_dyn_changed);
  ASSERT_EQ(box.rules.size(), 2u);
  // A null name reads as no name; the rule's extra key "x" is ignored.
  EXPECT_EQ(box.rules[0], (PolicyRule{std::nullopt, "o", "u", "s", "ob", "f", {"r"}, "", ""}));
  EXPECT_EQ(box.rules[1].name, "n");
  // A variable's members may come in any order; "note" is ignored.
  EXPECT_EQ(box.variables, (std::vector<Variable>{{"b", vars::Boolean{true}}}));
}

// The collecting reading names each ignored key with the bytes read up to its closing quote,
// in document order, and accepts and refuses exactly what the plain reading does.
TEST(PolicyJson, CollectsTheKeysItIgnores) {
  Doc doc;
  doc.policy_head = R"("sceen":"x",)" + doc.policy_head;
  doc.module_head += R"(,"enabeld":true)";
  doc.rules = R"([{"operation":"o","user":"u","subject":"s","object":"ob","object_type":"f",)"
              R"("permission":[],"func":"","eval_func":"","x\"y":1}])";
  doc.variables = R"([{"name":"v","note":{"ignored":1},"value":{"type":"box","value":[)"
                  R"({"username":"u","box":"b","hide":true,"hidden":false}],"kind":0}}])";
  const std::string text = doc.text();
  struct Row {
    const char* name;
    std::string json;
    std::vector<UnknownKey> keys;
  };
  // Each expected position is the index of the quoted key plus its quoted length, the byte count
  // through the closing quote; for example `"sceen"` is 7 bytes. The list is in document order,
  // which the reader restores by sorting, because a tagged variable's "kind" is noted before its
  // item's "hidden".
  const std::vector<Row> rows = {
      {"every kind of record",
       text,
       {{"sceen", text.find(R"("sceen")") + 7},
        {"enabeld", text.find(R"("enabeld")") + 9},
        {"x\"y", text.find(R"("x\"y")") + 6},
        {"note", text.find(R"("note")") + 6},
        {"hidden", text.find(R"("hidden")") + 8},
        {"kind", text.find(R"("kind")") + 6}}},
      {"those before a failure", R"({"sceen":"x","scene":1,"other":2})", {{"sceen", 8}}},
      {"none after a syntax error", R"({"sceen":"x",)", {}},
      {"none", with_variable("true"), {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<UnknownKey> keys;
    auto collected = parse_policy(row.json, keys);
    auto plain = parse_policy(row.json);
    EXPECT_EQ(keys, row.keys);
    // Collecting keys must not change whether the document loads, nor the result or error.
    ASSERT_EQ(collected.has_value(), plain.has_value());
    if (plain) {
      EXPECT_EQ(*collected, *plain);
    } else {
      EXPECT_EQ(collected.error().joined(), plain.error().joined());
    }
  }
}

// A place is found by its member keys and array indexes, at the position a reading error at it
// would name.
TEST(PolicyJson, FindsThePositionsOfPlaces) {
  // Module "a" appears twice, the first with a variable holding an escaped string; "n" follows the
  // modules map.
  const std::string json = R"({"scene":"s","modules":{"a":{"type":"first","variables":[)"
                           R"({"name":"v","value":{"type":"username","value":["x","y\"z"]}}]},)"
                           R"("b":{"type":"b"},"a":{"type":"last","list":[[],{}]}},"n":12})";
  // The byte count through `token`, which is the position the reader gives a scalar or key that
  // ends there.
  auto end_of = [&](const std::string& token) { return json.find(token) + token.size(); };
  struct Row {
    const char* name;
    DocumentPlace place;
    std::optional<std::size_t> position;
  };
  // An empty path gives the root's position, 1, the byte count through its `{`. Lookup through "a"
  // follows the last member, which has no "variables", so the escaped element is not found. An
  // array step clears the key, so asking for an element's key finds nothing.
  const std::vector<Row> rows = {
      {"a string", {{"scene"}}, end_of(R"("scene":"s")")},
      {"a number", {{"n"}}, end_of(R"("n":12)")},
      {"a key", {{"scene"}, true}, end_of(R"("scene")")},
      {"the document", {{}}, 1},
      {"an array element with escapes",
       {{"modules", "a", "variables", "0", "value", "value", "1"}},
       std::nullopt},
      {"a repeated key's last member", {{"modules", "a", "type"}}, end_of(R"("type":"last")")},
      {"the last member's key", {{"modules", "a"}, true}, end_of(R"("b":{"type":"b"},"a")")},
      {"an array", {{"modules", "a", "list"}}, end_of(R"("list":[)")},
      {"an object in an array", {{"modules", "a", "list", "1"}}, end_of(R"("list":[[],{)")},
      {"no such member", {{"modules", "c"}}, std::nullopt},
      {"no such index", {{"modules", "a", "list", "2"}}, std::nullopt},
      {"an index that is no number", {{"modules", "a", "list", "x"}}, std::nullopt},
      {"an index with more after it", {{"modules", "a", "list", "0x"}}, std::nullopt},
      {"below a string", {{"scene", "0"}}, std::nullopt},
      {"the key of an element", {{"modules", "a", "list", "0"}, true}, std::nullopt},
  };
  std::vector<DocumentPlace> places;
  for (const Row& row : rows) places.push_back(row.place);
  // One call reads the text once and resolves every place against the same tree.
  std::vector<std::optional<std::size_t>> positions = positions_in(json, places);
  ASSERT_EQ(positions.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(positions[i], rows[i].position);
  }

  // The first module "a" was replaced by the last, so the escaped string is not in the records;
  // in a document without the repetition it is found.
  const std::string once = R"({"v":["x","y\"z"]})";
  // The closing quote of "y\"z" is the third byte from the end, so the count through it is size -
  // 2; escapes do not shift raw positions.
  EXPECT_EQ(positions_in(once, {{{"v", "1"}}}),
            (std::vector<std::optional<std::size_t>>{once.size() - 2}));
  // When the text does not read as JSON, each place still gets an entry, all empty.
  EXPECT_EQ(positions_in(R"({"scene": )", {{{"scene"}}, {{}}}),
            (std::vector<std::optional<std::size_t>>{std::nullopt, std::nullopt}))
      << "not JSON: nothing is found";
}

TEST(PolicyJson, RepeatedModuleKeyReplacesTheEarlierModuleInPlace) {
  Doc doc;
  // The third entry repeats "a" after "b" with different contents.
  doc.modules = R"({"a":{"type":"first","enabled":false,"interactive":"notice","modules":{},)"
                R"("rules":[],"variables":[],"addon":""},)"
                R"("b":{"type":"b","enabled":false,"interactive":"notice","modules":{},)"
                R"("rules":[],"variables":[],"addon":""},)"
                R"("a":{"type":"second","enabled":true,"interactive":"authorize","modules":{},)"
                R"("rules":[],"variables":[],"addon":""}})";
  auto policy = parse_policy(doc.text());
  ASSERT_TRUE(policy) << policy.error().joined();
  const auto& modules = policy->modules.at(0).module.modules;
  // Two modules, not three: the later "a" replaced the earlier one's module in slot 0.
  ASSERT_EQ(modules.size(), 2u);
  EXPECT_EQ(modules[0].key, "a");
  EXPECT_EQ(modules[0].module.type, "second");
  EXPECT_EQ(modules[0].module.interactive, Interactive::Authorize);
  EXPECT_EQ(modules[1].key, "b");
}

TEST(PolicyJson, RefusesNestingDeeperThanTheLimit) {
  auto nested = [](int depth) {
    return R"({"unknown":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  // The document object itself is the first level.
  EXPECT_EQ(error_of(nested(127)), "missing field `scene` at line 1 column 266");
  // `{"unknown":` is 11 bytes, so column 139 is the 128th `[`, the first that exceeds the limit
  // with the document as level 1. With 127 arrays the nesting is allowed, and the reading fails
  // only at the closing brace, column 266 = 11 + 127 + 127 + 1.
  std::string deep = nested(100000);
  EXPECT_EQ(error_of(deep), "recursion limit exceeded at line 1 column 139");
}

TEST(PolicyJson, ErrorPositionCountsLinesAndColumns) {
  const std::string json = "{\n  \"scene\": \"box\",\n  \"enabled\": 1\n}";
  EXPECT_EQ(error_of(json), "invalid type: integer `1`, expected a boolean at line 3 column 14");
  EXPECT_EQ(error_of("{\n  \"scene\": \"box\"\n}"), "missing field `enabled` at line 3 column 1");
  EXPECT_EQ(error_of("{\n\n  \"scene\" \"box\"}"),
            "Missing a colon after a name of object member. at line 3 column 11");
}

// Each reading error carries where the reading stopped and its message without the position, as
// fields; the text is the message and the position suffix of that place, whatever the document's
// strings look like.
TEST(PolicyJson, ReadingErrorCarriesWhereItStopped) {
  struct Row {
    std::string json;
    ReadingStop stop;
    std::string text;
  };
  const std::vector<Row> rows = {
      {"{\n  \"scene\": \"box\",\n  \"enabled\": 1\n}",
       {34, "invalid type: integer `1`, expected a boolean"},
       "invalid type: integer `1`, expected a boolean at line 3 column 14"},
      {"{\n\n  \"scene\" \"box\"}",
       {14, "Missing a colon after a name of object member."},
       "Missing a colon after a name of object member. at line 3 column 11"},
      {R"({"scene": "x at line 9 column 9", "enabled": true})",
       {50, "missing field `addon`"},
       "missing field `addon` at line 1 column 50"},
      {"{\"scene\": ", {10, "Invalid value."}, "Invalid value. at line 1 column 10"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.json);
    auto parsed = parse_policy(row.json);
    ASSERT_FALSE(parsed.has_value());
    // The stop and the rendered text are checked separately, so a message quoting the document
    // cannot alter the position.
    EXPECT_EQ(parsed.error().root().stop, row.stop);
    EXPECT_EQ(parsed.error().joined(), row.text);
  }
}

}  // namespace
}  // namespace trelis
