// The `check` command: what a sync of a scene document would meet, and where in the document.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cmd/report.hpp"

namespace trelis::tool {

struct CheckArgs {
  std::string file;
  std::string base_on = {};  // when not empty: also what a merge over this base leaves out
  bool strict = false;       // every warning counts as an error
};

// What `check` found in a scene document, in document order, and whether any of it is an error
// rather than a warning; under --strict with warnings, the line that says so.
struct CheckReport {
  std::vector<Finding> findings;
  bool has_error = false;
  std::optional<std::string> strict_line = {};
};

// Reads the scene document at `file` as a sync reads it and compiles it in memory. Errors: a
// reading error, at the byte where the reading stopped; each text that would break the policy
// text and each user or box name that it makes a path of and that the library would refuse (see
// policy_text_findings), at the string's closing quote; the system's error, without a place, when
// the file cannot be read or is not a regular file (read_regular_file: never waited on).
// Warnings: "warning: unknown key "KEY"" for each key that the reader ignores, at its closing
// quote. Lines and columns count from 1, columns in bytes; every text has its control characters
// escaped (escape_control_characters), and quotes at most 255 bytes of a text (shown_text). Reads
// the file only: no lock, no write.
//
// With a base (`base_on` not empty): also a warning "warning: <message>; nothing of it would be
// merged" for each part of the document that a merge over that base leaves out
// (left_out_of_merge), at its key or name; a base that cannot be loaded is an error of the base's
// file (load_merge_source). With `strict`, every warning counts as an error, and the strict line
// "FILE: N warning(s), which --strict makes errors" says so.
CheckReport check_scene_document(const std::string& file, const std::string& base_on = {},
                                 bool strict = false);

// The report of `check` with `args`: the findings (as text each "FILE:LINE:COLUMN: message" on
// standard error, then the strict line), exit status 1 when one is an error, else 0.
Report check_report(const CheckArgs& args);

}  // namespace trelis::tool
