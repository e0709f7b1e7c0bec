#include "cmd/check_command.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <ostream>

#include "cmd/command_json.hpp"
#include "cmd/merge_command.hpp"
#include "cmd/merge_warnings.hpp"
#include "compiler/policy_text_findings.hpp"
#include "document/document.hpp"
#include "io/file_io.hpp"
#include "text/quoting.hpp"

namespace trelis::tool {
namespace {

// One line of the report before it is written: the bytes read up to its place (none: it has no
// place, and comes after the others), its text after the place, and whether it is an error.
struct Finding {
  std::optional<std::size_t> consumed;
  std::string text;
  bool error = true;
  std::string other_file = {};  // when not empty: the finding is of this file, not the one checked
};

// The reading error's place, where the reader stopped, and its message.
Finding reading_error(const Error& error) {
  const std::optional<ReadingStop>& stop = error.root().stop;
  if (!stop) return {std::nullopt, error.joined()};
  return {stop->consumed, stop->message};
}

// The problems of a document that was read, each at the position of its place in `text`.
std::vector<Finding> policy_text_problems(std::string_view text, const Policy& policy) {
  std::vector<DocumentFinding> found = policy_text_findings(policy);
  std::vector<DocumentPlace> places;
  places.reserve(found.size());
  for (const DocumentFinding& finding : found) places.push_back(finding.place);
  std::vector<std::optional<std::size_t>> positions = positions_in(text, places);
  std::vector<Finding> problems;
  for (std::size_t i = 0; i < found.size(); ++i) {
    problems.push_back({positions[i], std::move(found[i].message)});
  }
  return problems;
}

// What a merge of the document over the base at `base_on` would leave out, or the base's failure.
std::vector<Finding> merge_problems(std::string_view text, const Policy& policy,
                                    const std::string& base_on) {
  Result<Policy> base = load_merge_source(base_on);
  if (!base) return {{std::nullopt, base.error().joined(), true, base_on}};
  std::vector<LeftOut> left_out = left_out_of_merge(*base, policy);
  std::vector<DocumentPlace> places;
  places.reserve(left_out.size());
  for (const LeftOut& part : left_out) places.push_back(part.place);
  std::vector<std::optional<std::size_t>> positions = positions_in(text, places);
  std::vector<Finding> problems;
  for (std::size_t i = 0; i < left_out.size(); ++i) {
    problems.push_back({positions[i],
                        "warning: " + left_out[i].message + "; nothing of it would be merged",
                        false});
  }
  return problems;
}

}  // namespace

CheckReport check_scene_document(const std::string& file, const std::string& base_on, bool strict) {
  Result<std::string> bytes = read_regular_file(file);
  if (!bytes) {
    CheckReport unread{{escape_control_characters(file + ": " + bytes.error().joined())}, true};
    unread.findings.push_back({escape_control_characters(file), std::nullopt, true,
                               escape_control_characters(bytes.error().joined())});
    return unread;
  }
  const TextLines lines(*bytes);

  std::vector<Finding> found;
  std::vector<UnknownKey> unknown_keys;
  Result<Policy> policy = parse_policy(*bytes, unknown_keys);
  for (const UnknownKey& key : unknown_keys) {
    found.push_back({key.consumed, "warning: unknown key " + shown_text(key.key), false});
  }
  if (policy) {
    std::vector<Finding> problems = policy_text_problems(*bytes, *policy);
    if (!base_on.empty()) {
      std::vector<Finding> left_out = merge_problems(*bytes, *policy, base_on);
      problems.insert(problems.end(), std::make_move_iterator(left_out.begin()),
                      std::make_move_iterator(left_out.end()));
    }
    found.insert(found.end(), std::make_move_iterator(problems.begin()),
                 std::make_move_iterator(problems.end()));
  } else {
    found.push_back(reading_error(policy.error()));
  }

  std::stable_sort(found.begin(), found.end(), [](const Finding& a, const Finding& b) {
    return a.consumed.value_or(std::numeric_limits<std::size_t>::max()) <
           b.consumed.value_or(std::numeric_limits<std::size_t>::max());
  });
  CheckReport report;
  std::size_t warnings = 0;
  for (const Finding& finding : found) {
    CheckReport::Finding record{finding.other_file.empty() ? file : finding.other_file,
                                std::nullopt, finding.error || strict, finding.text};
    std::string line = record.file;
    if (finding.consumed) {
      record.place = lines.stopping_place(*finding.consumed);
      // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) of ":" + a number.
      line.append(":").append(std::to_string(record.place->line));
      line.append(":").append(std::to_string(record.place->column));
    }
    // The file's name and the reader's errors may hold control characters of a command line or
    // the document.
    report.lines.push_back(escape_control_characters(line + ": " + finding.text));
    report.has_error = report.has_error || record.error;
    if (!finding.error) ++warnings;
    record.file = escape_control_characters(record.file);
    record.message = escape_control_characters(record.message);
    report.findings.push_back(std::move(record));
  }
  if (strict && warnings > 0) {
    report.lines.push_back(escape_control_characters(file + ": " + std::to_string(warnings) +
                                                     (warnings == 1 ? " warning" : " warnings") +
                                                     ", which --strict makes errors"));
  }
  return report;
}

int run_check(const CheckArgs& args, std::ostream& out, std::ostream& err) {
  CheckReport report = check_scene_document(args.file, args.base_on, args.strict);
  if (args.json) {
    CommandReport json{"check"};
    json.exit_status = report.has_error ? 1 : 0;
    json.findings = std::move(report.findings);
    out << command_json(json) << std::flush;
    return json.exit_status;
  }
  for (const std::string& line : report.lines) err << line << '\n';
  err << std::flush;
  return report.has_error ? 1 : 0;
}

}  // namespace trelis::tool
