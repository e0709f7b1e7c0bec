#include "cmd/check_command.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <ostream>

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

}  // namespace

CheckReport check_scene_document(const std::string& file) {
  Result<std::string> bytes = read_file(file);
  if (!bytes) return {{escape_control_characters(file + ": " + bytes.error().joined())}, true};
  const TextLines lines(*bytes);

  std::vector<Finding> found;
  std::vector<UnknownKey> unknown_keys;
  Result<Policy> policy = parse_policy(*bytes, unknown_keys);
  for (const UnknownKey& key : unknown_keys) {
    found.push_back({key.consumed, "warning: unknown key " + shown_text(key.key), false});
  }
  if (policy) {
    std::vector<Finding> problems = policy_text_problems(*bytes, *policy);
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
  for (const Finding& finding : found) {
    std::string line = file;
    if (finding.consumed) {
      const TextPlace place = lines.stopping_place(*finding.consumed);
      // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) of ":" + a number.
      line.append(":").append(std::to_string(place.line));
      line.append(":").append(std::to_string(place.column));
    }
    // The file's name and the reader's errors may hold control characters of a command line or
    // the document.
    report.lines.push_back(escape_control_characters(line + ": " + finding.text));
    report.has_error = report.has_error || finding.error;
  }
  return report;
}

int run_check(const CheckArgs& args, std::ostream& err) {
  CheckReport report = check_scene_document(args.file);
  for (const std::string& line : report.lines) err << line << '\n';
  err << std::flush;
  return report.has_error ? 1 : 0;
}

}  // namespace trelis::tool
