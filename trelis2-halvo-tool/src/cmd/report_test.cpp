#include "cmd/report.hpp"

#include <string>

#include <gtest/gtest.h>

namespace trelis::tool {
namespace {

// Every member is there, null (or empty) where the command has nothing to say.
TEST(ReportJson, WritesEveryMemberNullWhereTheCommandHasNone) {
  EXPECT_EQ(report_json("config get", Report{}),
            R"({"command":"config get","exit_status":0,"error":null,"dry_run":null,"files":null,)"
            R"("deployment":null,"diff":null,"warnings":[],"findings":null,"config":null,)"
            R"("value":null,"changes":null,"notes":[],"entries":null,"entry":null})"
            "\n");
}

// Texts of documents, paths and errors are escaped as the text output escapes them, and bytes
// that are not UTF-8 are replaced; a diff keeps its line breaks, an entry goes in as it is.
TEST(ReportJson, EscapesControlCharactersAndKeepsTheDiffsLines) {
  Report report;
  report.exit_status = 3;
  report.error = Error::text("bad\x1b[2J \xff");
  report.dry_run = true;
  report.files = std::vector<FileOutcome>{{"/p\tq", true}, {"/r", false}};
  report.deployment = Deployment::CompileOnly;
  report.diff = "--- a\n+++ a\n";
  report.warnings = {"w\x07"};
  report.findings =
      std::vector<Finding>{{"/f", TextPlace{2, 5}, false, "m"}, {"/g", std::nullopt, true, "n"}};
  report.config = Config{std::nullopt, true, false, std::nullopt};
  report.value = false;
  report.changes = std::vector<ConfigChange>{{"initialized", std::nullopt, true}};
  report.notes = {{"sync: done", true}};
  report.entries = std::vector<ShownEntry>{{"1 ...", "entry: 1\n", R"({"seq":1})"}};
  report.entry = ShownEntry{"2 ...", "entry: 2\n", R"({"seq":2})"};
  EXPECT_EQ(report_json("sync", report),
            R"({"command":"sync","exit_status":3,"error":"bad\\u{1b}[2J )"
            "\xEF\xBF\xBD"
            R"(","dry_run":true,)"
            R"("files":[{"path":"/p\\t)"
            R"(q","changed":true},{"path":"/r","changed":false}],"deployment":"next_start",)"
            R"("diff":"--- a\n+++ a\n","warnings":["w\\u{7}"],"findings":[{"file":"/f","line":2,)"
            R"("column":5,"severity":"warning","message":"m"},{"file":"/g","line":null,)"
            R"("column":null,"severity":"error","message":"n"}],"config":{"version":null,)"
            R"("initialized":true,"sync_trelis_utils":false,"box_enabled":null},"value":false,)"
            R"("changes":[{"key":"initialized","before":null,"after":true}],)"
            R"("notes":["sync: done"],"entries":[{"seq":1}],"entry":{"seq":2}})"
            "\n");
}

// The text shows each part where the command's text always showed it: the files' lines with -v
// or on a dry run, a note for -v only with -v, the changes on a dry run, a blank line between an
// entry and its diff; the findings and the notes of standard error go there, and with --json
// only the warnings and status's reason do.
TEST(ReportText, ShowsEachPartWhereTheTextShowsIt) {
  Report edit;
  edit.dry_run = false;
  edit.files = std::vector<FileOutcome>{{"/etc/a", true}, {"/etc/b", false}};
  edit.notes = {{"done", true}, {"always", false}};
  edit.changes = std::vector<ConfigChange>{{"box_enabled", std::nullopt, true}};
  EXPECT_EQ(report_text(edit, false), "always\n");
  EXPECT_EQ(report_text(edit, true), "changed /etc/a\nunchanged /etc/b\ndone\nalways\n");
  edit.dry_run = true;
  edit.diff = "--- /etc/a\n+++ /etc/a\n";
  EXPECT_EQ(report_text(edit, false),
            "box_enabled: null -> true\nwould change /etc/a\nunchanged /etc/b\nalways\n"
            "--- /etc/a\n+++ /etc/a\n");

  Report shown;
  shown.entry = ShownEntry{"", "entry: 2\n", "{}"};
  shown.diff = "--- x\n";
  EXPECT_EQ(report_text(shown, false), "entry: 2\n\n--- x\n");
  shown.diff = "";
  EXPECT_EQ(report_text(shown, false), "entry: 2\n");

  Report value;
  value.value = true;
  EXPECT_EQ(report_text(value, false), "true") << "no line break";

  Report check;
  check.findings = std::vector<Finding>{{"/f", TextPlace{2, 5}, false, "warning: m"},
                                        {"/g", std::nullopt, true, "n"}};
  check.notes = {{"/f: 1 warning, which --strict makes errors", false, true}};
  check.warnings = {"merge: w"};
  EXPECT_EQ(report_text(check, true), "");
  EXPECT_EQ(report_messages(check, false),
            "merge: w\n/f:2:5: warning: m\n/g: n\n/f: 1 warning, which --strict makes errors\n");
  EXPECT_EQ(report_messages(check, true), "merge: w\n");
}

}  // namespace
}  // namespace trelis::tool
