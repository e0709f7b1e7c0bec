// The `check` command: what a sync of a scene document would meet, and where in the document.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cmd/tool_command.hpp"
#include "document/text_lines.hpp"

namespace trelis::tool {

// What `check` found in a scene document: one line each, in document order, and whether any of
// them is an error rather than a warning.
struct CheckReport {
  std::vector<std::string> lines;
  bool has_error = false;
  // The same, as records: the file, the line and column (none when the finding has no place),
  // whether it is an error, and the message (the line's text after the place).
  struct Finding {
    std::string file;
    std::optional<TextPlace> place = {};
    bool error = true;
    std::string message = {};
  };
  std::vector<Finding> findings = {};
};

// Reads the scene document at `file` as a sync reads it and compiles it in memory. Errors:
// "FILE:LINE:COLUMN: message" for a reading error, pointing at the byte where the reading
// stopped; "FILE:LINE:COLUMN: module ..." for each text that would break the policy text and
// for each user or box name that it makes a path of and that the library would refuse (see
// policy_text_findings), pointing at the string's closing quote; "FILE: <system error>" when
// the file cannot be read, or is not a regular file (read_regular_file: never waited on). Warnings:
// "FILE:LINE:COLUMN: warning: unknown key "KEY"" for each key that the reader ignores, pointing at
// its closing quote. Lines and columns count from 1, columns in bytes; every line has its control
// characters escaped (escape_control_characters), and quotes at most 255 bytes of a text
// (shown_text). Reads the file only: no lock, no write.
//
// With a base (`base_on` not empty): also a warning "FILE:LINE:COLUMN: warning: <message>; nothing
// of it would be merged" for each part of the document that a merge over that base leaves out
// (left_out_of_merge), at its key or name; a base that cannot be loaded is an error
// "BASE: <error>" (load_merge_source). With `strict`, every warning counts as an error, and a last
// line "FILE: N warning(s), which --strict makes errors" says so.
CheckReport check_scene_document(const std::string& file, const std::string& base_on = {},
                                 bool strict = false);

// Checks args.file and prints each line of its report and a newline on `err` (with args.json, the
// report as one JSON object on `out` instead); returns 1 when the report holds an error, else 0
// (nothing found, or only warnings).
int run_check(const CheckArgs& args, std::ostream& out, std::ostream& err);

}  // namespace trelis::tool
