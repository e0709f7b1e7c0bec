/*
 * Tests merge_log_line and merge_policies on real files in a temporary directory. Policies are
 * built in memory with box_module and scene, and written as JSON through serialize_policy. The
 * output is compared with the JSON of an expected policy, so both sides go through the same
 * serializer. Each merge takes the directory's test lock, and only the `warn` sink is collected.
 * The failure tests also check that the output keeps its old bytes.
 */
#include "cmd/merge_command.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "document/document.hpp"
#include "support/temp_dir.hpp"
#include "support/test_lock.hpp"

namespace trelis::tool {
namespace {

using trelis::testing::TempDir;
using trelis::testing::test_lock;

// Collects the warnings of a merge.
struct Warnings {
  std::vector<std::string> lines;
  WarningSink sink() {
    // The lambda captures this, so the Warnings must outlive every merge that holds the sink.
    return [this](const std::string& line) { lines.push_back(line); };
  }
};

// The two variables are listed as box_list, then user_protect; expected policies are built the
// same way so their serialized JSON lines up.
Module box_module(std::vector<BoxItem> boxes, std::vector<std::string> users) {
  Module m;
  m.type = "boxctl";
  m.variables = {{"box_list", vars::Box{std::move(boxes)}},
                 {"user_protect", vars::Username{std::move(users)}}};
  return m;
}

// One module named "boxctl"; priority, audit and the other fields stay at their defaults.
Policy scene(std::string name, Module boxctl) {
  Policy p;
  p.scene = std::move(name);
  p.modules.push_back({"boxctl", std::move(boxctl)});
  return p;
}

// A failed serialization fails the current test but still returns "", so the caller carries on.
std::string json_of(const Policy& policy) {
  Result<std::string> text = serialize_policy(policy);
  EXPECT_TRUE(text.has_value());
  return text.value_or("");
}

TEST(MergeLogLine, QuotesTheAddedPaths) {
  // With no document to add, the list still prints as "[]".
  EXPECT_EQ(merge_log_line({"/tmp/base.json", {}, "/tmp/out.json"}),
            "running merge command: /tmp/base.json + [] => /tmp/out.json");
  EXPECT_EQ(merge_log_line({"b", {"/a/x.json", "y z"}, "o"}),
            "running merge command: b + [\"/a/x.json\", \"y z\"] => o");
  // A quote, a backslash, a newline and a tab in a path all come out escaped, so the log line
  // stays on one line.
  EXPECT_EQ(merge_log_line({"b", {"q\"uo\\te", "new\nline\ttab"}, "o"}),
            "running merge command: b + [\"q\\\"uo\\\\te\", \"new\\nline\\ttab\"] => o");
}

TEST(MergePolicies, LaysTheDocumentsOverTheBaseAndReplacesTheOutput) {
  TempDir dir;
  Policy base = scene("sm", box_module({{"zoe", "b1", true}}, {"zoe", "amy", "amy"}));
  Policy first = scene("first", box_module({{"amy", "b1", false}, {"zoe", "b1", false}}, {"bob"}));
  // A module that only this layer has; the expected output lacks it, so a layer's extra module is
  // not added to the base.
  first.modules.push_back({"only_added", Module{}});
  first.priority = 3;
  Policy second = scene("second", box_module({}, {"amy"}));
  second.priority = 7;
  second.audit = true;
  const std::string output = dir.write("scene.json", "old content");
  MergeArgs args{
      dir.write("base.json", json_of(base)),
      {dir.write("first.json", json_of(first)), dir.write("second.json", json_of(second))},
      output};

  Warnings warnings;
  auto status = merge_policies(args, output, warnings.sink(), test_lock(dir));
  ASSERT_TRUE(status.has_value()) << status.error().joined();

  // Users {zoe, amy, amy} + {bob} + {amy} end as amy, bob, zoe, with no duplicate and in that
  // order. The boxes are the first layer's, and the scene name, priority 7 and audit come from the
  // last layer.
  Policy expected = scene(
      "second", box_module({{"amy", "b1", false}, {"zoe", "b1", false}}, {"amy", "bob", "zoe"}));
  expected.priority = 7;
  expected.audit = true;
  EXPECT_EQ(dir.read("scene.json"), json_of(expected));
  // `tell` is unset here, so only breadcrumb warnings could land in this list.
  EXPECT_EQ(warnings.lines, std::vector<std::string>{});
}

TEST(MergePolicies, WarnsWithTheBreadcrumbAndStillSucceeds) {
  TempDir dir;
  Module net;
  net.type = "net";
  net.variables = {{"allowed_users", vars::Text{"amy"}}};
  Policy base;
  base.scene = "demo";
  base.modules.push_back({"net", net});
  Policy add = base;
  // The same variable changes type, from Text to Username.
  add.modules[0].module.variables[0].value = vars::Username{{"bob"}};
  const std::string output = dir.file("scene.json");
  MergeArgs args{
      dir.write("base.json", json_of(base)), {dir.write("add.json", json_of(add))}, output};

  Warnings warnings;
  auto status = merge_policies(args, output, warnings.sink(), test_lock(dir));
  ASSERT_TRUE(status.has_value()) << status.error().joined();
  // The warning names the place as scene.module.variable, and the base's value is kept, so the
  // output equals the base.
  EXPECT_EQ(warnings.lines, std::vector<std::string>{
                                "skip merging variables differ in type at demo.net.allowed_users"});
  EXPECT_EQ(dir.read("scene.json"), json_of(base));
}

TEST(MergePolicies, NothingToAddReadsAndWritesNothing) {
  TempDir dir;
  const std::string output = dir.file("scene.json");
  Warnings warnings;
  // An empty to_add succeeds even when the base is missing and the output is not the accepted one,
  // because the empty check comes before both.
  for (const std::string& to : {output, dir.file("other.json")}) {
    SCOPED_TRACE(to);
    auto status =
        merge_policies({dir.file("missing.json"), {}, to}, output, warnings.sink(), test_lock(dir));
    EXPECT_TRUE(status.has_value());
    EXPECT_EQ(dir.read("scene.json"), std::nullopt);
    EXPECT_EQ(dir.read("other.json"), std::nullopt);
  }
}

TEST(MergePolicies, RefusesAnotherOutputBeforeReadingAnything) {
  TempDir dir;
  const std::string accepted = dir.file("scene.json");
  const std::string other = dir.file("sub/../scene.json");  // the same file, spelled otherwise
  Warnings warnings;
  // The output check compares paths as strings, so a different spelling of the same file is
  // refused. Every input is missing, yet the error is about the output, which shows the refusal
  // comes before any read.
  auto status = merge_policies({dir.file("missing.json"), {dir.file("missing-too.json")}, other},
                               accepted, warnings.sink(), test_lock(dir));
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().joined(), "refusing to save the merged policy to \"" + other +
                                         "\": the output must be " + accepted);
  EXPECT_EQ(dir.read("scene.json"), std::nullopt);
}

TEST(MergePolicies, ReportsLoadFailuresWithTheirContexts) {
  TempDir dir;
  const std::string valid = dir.write("valid.json", json_of(scene("sm", box_module({}, {}))));
  const std::string invalid = dir.write("invalid.json", "{\"scene\": ");
  const std::string missing = dir.file("missing.json");
  const std::string output = dir.write("scene.json", "old");
  const std::string no_file = "No such file or directory (os error 2)";
  const std::string fifo = dir.file("vendor.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string refused_fifo =
      "refusing to read " + fifo + ": it is a FIFO, not a regular file";

  struct Row {
    const char* name;
    MergeArgs args;
    std::vector<std::string> contexts;  // the elements before the root cause
    std::string root;                   // the root cause's text, empty for a JSON error
  };
  const std::vector<Row> rows = {
      {"base missing", {missing, {valid}, output}, {}, no_file},
      {"base invalid",
       {invalid, {valid}, output},
       {"failed to load base_on policy from " + invalid, "failed to deserialize policy"},
       ""},
      {"added missing",
       {valid, {valid, missing}, output},
       {"failed to load to_add policy"},
       no_file},
      {"base a FIFO", {fifo, {valid}, output}, {}, refused_fifo},
      {"base a directory", {dir.path(), {valid}, output}, {}, "Is a directory (os error 21)"},
      {"added a FIFO",
       {valid, {fifo, missing}, output},
       {"failed to load to_add policy"},
       refused_fifo},
      {"base invalid before an added FIFO",
       {invalid, {fifo}, output},
       {"failed to load base_on policy from " + invalid, "failed to deserialize policy"},
       ""},
      {"added invalid",
       {valid, {invalid, missing}, output},
       {"failed to load to_add policy", "failed to load base_on policy from " + invalid,
        "failed to deserialize policy"},
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Warnings warnings;
    auto status = merge_policies(row.args, output, warnings.sink(), test_lock(dir));
    ASSERT_FALSE(status.has_value());
    const std::vector<ErrorElement>& elements = status.error().elements();
    // The chain holds exactly the listed contexts and one root cause, with nothing more.
    ASSERT_EQ(elements.size(), row.contexts.size() + 1);
    for (std::size_t i = 0; i < row.contexts.size(); ++i) {
      EXPECT_EQ(elements[i].text, row.contexts[i]);
    }
    if (row.root.empty()) {
      EXPECT_EQ(elements.back().kind, ErrorElementKind::Json);
    } else {
      EXPECT_EQ(elements.back().text, row.root);
    }
    EXPECT_EQ(dir.read("scene.json"), "old");
  }
}

TEST(MergePolicies, ReportsAFailedSave) {
  TempDir dir;
  const std::string doc = json_of(scene("sm", box_module({}, {})));
  // The output's directory does not exist, so only the save fails, and under its own context.
  const std::string output = dir.file("gone/scene.json");
  Warnings warnings;
  auto status = merge_policies({dir.write("base.json", doc), {dir.write("add.json", doc)}, output},
                               output, warnings.sink(), test_lock(dir));
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().joined(),
            "failed to save merged policy: No such file or directory (os error 2)");
}

// Every document is read before the lock: one that cannot be read fails at once while another
// editor holds the lock (else this would wait for it). A socket cannot even be opened.
TEST(MergePolicies, ReadsEveryDocumentBeforeTakingTheLock) {
  TempDir dir;
  const std::string valid = dir.write("valid.json", json_of(scene("sm", box_module({}, {}))));
  const std::string output = dir.write("scene.json", "old");
  const std::string fifo = dir.file("vendor.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string socket_path = dir.file("vendor.socket");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most sun_path's size minus one, leaving the zero that address{} put at the end.
  socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  // This lock stays held through every row, so a merge that reached the lock would have to wait
  // for it.
  auto held = EditorLock::acquire(test_lock(dir));
  ASSERT_TRUE(held.has_value());
  struct Row {
    std::string input;
    std::string error;
  };
  const Row rows[] = {
      {fifo, "failed to load to_add policy: refusing to read " + fifo +
                 ": it is a FIFO, not a regular file"},
      {socket_path, "failed to load to_add policy: No such device or address (os error 6)"},
      {dir.file("missing.json"),
       "failed to load to_add policy: No such file or directory (os error 2)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    Warnings warnings;
    // The valid document is loaded first, then the bad input; the error names only the bad one,
    // under kToAddContext.
    auto status = merge_policies({valid, {valid, row.input}, output}, output, warnings.sink(),
                                 test_lock(dir));
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().joined(), row.error);
    // The failure left the output's old bytes in place.
    EXPECT_EQ(dir.read("scene.json"), "old");
  }
  ::close(listener);
}

}  // namespace
}  // namespace trelis::tool
