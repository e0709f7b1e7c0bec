// The `check` command: what a sync of a scene document would meet, and where in the document.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cmd/tool_command.hpp"

namespace trelis::tool {

// What `check` found in a scene document: one line each, in document order, and whether any of
// them is an error rather than a warning.
struct CheckReport {
  std::vector<std::string> lines;
  bool has_error = false;
};

// Reads the scene document at `file` as a sync reads it and compiles it in memory. Errors:
// "FILE:LINE:COLUMN: message" for a reading error, pointing at the byte where the reading
// stopped; "FILE:LINE:COLUMN: module ..." for each text that would break the policy text and
// for each user or box name that it makes a path of and that the library would refuse (see
// policy_text_findings), pointing at the string's closing quote; "FILE: <system error>" when
// the file cannot be read. Warnings: "FILE:LINE:COLUMN: warning: unknown key "KEY"" for each
// key that the reader ignores, pointing at its closing quote. Lines and columns count from 1,
// columns in bytes; every line has its control characters escaped (escape_control_characters),
// and quotes at most 255 bytes of a text (shown_text). Reads the file only: no lock, no write.
CheckReport check_scene_document(const std::string& file);

// Checks args.file and prints each line of its report and a newline on `err`; returns 1 when the
// report holds an error, else 0 (nothing found, or only warnings).
int run_check(const CheckArgs& args, std::ostream& err);

}  // namespace trelis::tool
