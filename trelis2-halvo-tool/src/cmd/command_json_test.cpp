#include "cmd/command_json.hpp"

#include <string>

#include <gtest/gtest.h>

namespace trelis::tool {
namespace {

// Every member is there, null where the command has nothing to say.
TEST(CommandJson, WritesEveryMemberNullWhereTheCommandHasNone) {
  EXPECT_EQ(command_json({"config get"}),
            R"({"command":"config get","exit_status":0,"error":null,"dry_run":null,"files":null,)"
            R"("deployment":null,"diff":null,"warnings":[],"findings":null,"config":null})"
            "\n");
}

// Texts of documents, paths and errors are escaped as the text output escapes them, and bytes
// that are not UTF-8 are replaced; a diff keeps its line breaks.
TEST(CommandJson, EscapesControlCharactersAndKeepsTheDiffsLines) {
  CommandReport report{"sync"};
  report.exit_status = 3;
  report.error = "bad\x1b[2J \xff";
  report.dry_run = true;
  report.files = std::vector<FileOutcome>{{"/p\tq", true}, {"/r", false}};
  report.deployment = Deployment::CompileOnly;
  report.diff = "--- a\n+++ a\n";
  report.warnings = {"w\x07"};
  report.findings = std::vector<CheckReport::Finding>{{"/f", TextPlace{2, 5}, false, "m"},
                                                      {"/g", std::nullopt, true, "n"}};
  report.config = Config{std::nullopt, true, false, std::nullopt};
  EXPECT_EQ(command_json(report),
            R"({"command":"sync","exit_status":3,"error":"bad\\u{1b}[2J )"
            "\xEF\xBF\xBD"
            R"(","dry_run":true,)"
            R"("files":[{"path":"/p\\t)"
            R"(q","changed":true},{"path":"/r","changed":false}],"deployment":"next_start",)"
            R"("diff":"--- a\n+++ a\n","warnings":["w\\u{7}"],"findings":[{"file":"/f","line":2,)"
            R"("column":5,"severity":"warning","message":"m"},{"file":"/g","line":null,)"
            R"("column":null,"severity":"error","message":"n"}],"config":{"version":null,)"
            R"("initialized":true,"sync_trelis_utils":false,"box_enabled":null}})"
            "\n");
}

}  // namespace
}  // namespace trelis::tool
