// The report as text: what the program prints without --json.
#include <string>

#include "cmd/report.hpp"

namespace trelis::tool {
namespace {

std::string value_text(const std::optional<bool>& value) {
  if (!value) return "null";
  return *value ? "true" : "false";
}

// "changed PATH", "unchanged PATH", or on a dry run "would change PATH".
std::string file_line(const FileOutcome& file, bool dry_run) {
  if (!file.changed) return "unchanged " + file.path;
  return (dry_run ? "would change " : "changed ") + file.path;
}

// "FILE:LINE:COLUMN: message", or "FILE: message" for a finding without a place.
std::string finding_line(const Finding& finding) {
  std::string line = finding.file;
  if (finding.place) {
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) of ":" + a number.
    line.append(":").append(std::to_string(finding.place->line));
    line.append(":").append(std::to_string(finding.place->column));
  }
  return line.append(": ").append(finding.message);
}

}  // namespace

std::string report_text(const Report& report, bool verbose) {
  std::string text;
  const bool dry_run = report.dry_run.value_or(false);
  if (report.value) text += *report.value ? "true" : "false";
  if (dry_run && report.changes) {
    for (const ConfigChange& change : *report.changes) {
      text +=
          change.key + ": " + value_text(change.before) + " -> " + value_text(change.after) + "\n";
    }
  }
  if (report.files && (verbose || dry_run)) {
    for (const FileOutcome& file : *report.files) text += file_line(file, dry_run) + "\n";
  }
  for (const Note& note : report.notes) {
    if (!note.on_standard_error && (verbose || !note.verbose_only)) text += note.text + "\n";
  }
  if (report.status) text += status_table(*report.status);
  if (report.entries) {
    for (const ShownEntry& entry : *report.entries) text += entry.summary + "\n";
  }
  if (report.entry) text += report.entry->lines;
  if (report.diff && !report.diff->empty()) {
    if (report.entry) text += "\n";
    text += *report.diff;
  }
  return text;
}

std::string report_messages(const Report& report, bool json) {
  std::string text;
  for (const std::string& warning : report.warnings) text += warning + "\n";
  if (!json) {
    if (report.findings) {
      for (const Finding& finding : *report.findings) text += finding_line(finding) + "\n";
    }
    for (const Note& note : report.notes) {
      if (note.on_standard_error) text += note.text + "\n";
    }
  }
  if (report.status && report.status->scene_error) text += *report.status->scene_error + "\n";
  return text;
}

}  // namespace trelis::tool
