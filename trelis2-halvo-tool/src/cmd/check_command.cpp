#include "cmd/check_command.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>

#include "cmd/command.hpp"
#include "cmd/merge_source.hpp"
#include "cmd/merge_warnings.hpp"
#include "compiler/compiler.hpp"
#include "document/document.hpp"
#include "sync/sync.hpp"
#include "text/text.hpp"

namespace trelis::tool {
namespace {

// One finding before it is placed: the bytes read up to its place (none: it has no place, and
// comes after the others), its text after the place, and whether it is an error.
struct Found {
  std::optional<std::size_t> consumed;
  std::string text;
  bool error = true;
  std::string other_file = {};  // when not empty: the finding is of this file, not the one checked
};

// The reading error's place, where the reader stopped, and its message.
Found reading_error(const Error& error) {
  const std::optional<ReadingStop>& stop = error.root().stop;
  if (!stop) return {std::nullopt, error.joined()};
  return {stop->consumed, stop->message};
}

// The problems of a document that was read, each at the position of its place in `text`.
std::vector<Found> policy_text_problems(std::string_view text, const Policy& policy) {
  std::vector<DocumentFinding> found = policy_text_findings(policy);
  std::vector<DocumentPlace> places;
  places.reserve(found.size());
  for (const DocumentFinding& finding : found) places.push_back(finding.place);
  std::vector<std::optional<std::size_t>> positions = positions_in(text, places);
  std::vector<Found> problems;
  for (std::size_t i = 0; i < found.size(); ++i) {
    problems.push_back({positions[i], std::move(found[i].message)});
  }
  return problems;
}

// What a merge of the document over the base at `base_on` would leave out, or the base's failure.
std::vector<Found> merge_problems(std::string_view text, const Policy& policy,
                                  const std::string& base_on) {
  Result<Policy> base = load_merge_source(base_on);
  if (!base) return {{std::nullopt, base.error().joined(), true, base_on}};
  std::vector<LeftOut> left_out = left_out_of_merge(*base, policy);
  std::vector<DocumentPlace> places;
  places.reserve(left_out.size());
  for (const LeftOut& part : left_out) places.push_back(part.place);
  std::vector<std::optional<std::size_t>> positions = positions_in(text, places);
  std::vector<Found> problems;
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
    return CheckReport{{{escape_control_characters(file), std::nullopt, true,
                         escape_control_characters(bytes.error().joined())}},
                       true};
  }
  const TextLines lines(*bytes);

  std::vector<Found> found;
  std::vector<UnknownKey> unknown_keys;
  Result<Policy> policy = parse_policy(*bytes, unknown_keys);
  for (const UnknownKey& key : unknown_keys) {
    found.push_back({key.consumed, "warning: unknown key " + shown_text(key.key), false});
  }
  if (policy) {
    std::vector<Found> problems = policy_text_problems(*bytes, *policy);
    if (!base_on.empty()) {
      std::vector<Found> left_out = merge_problems(*bytes, *policy, base_on);
      problems.insert(problems.end(), std::make_move_iterator(left_out.begin()),
                      std::make_move_iterator(left_out.end()));
    }
    found.insert(found.end(), std::make_move_iterator(problems.begin()),
                 std::make_move_iterator(problems.end()));
  } else {
    found.push_back(reading_error(policy.error()));
  }

  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.consumed.value_or(std::numeric_limits<std::size_t>::max()) <
           b.consumed.value_or(std::numeric_limits<std::size_t>::max());
  });
  CheckReport report;
  std::size_t warnings = 0;
  for (const Found& finding : found) {
    // The file's name and the reader's errors may hold control characters of a command line or
    // the document.
    Finding record{
        escape_control_characters(finding.other_file.empty() ? file : finding.other_file),
        std::nullopt, finding.error || strict, escape_control_characters(finding.text)};
    if (finding.consumed) record.place = lines.stopping_place(*finding.consumed);
    report.has_error = report.has_error || record.error;
    if (!finding.error) ++warnings;
    report.findings.push_back(std::move(record));
  }
  if (strict && warnings > 0) {
    report.strict_line = escape_control_characters(file + ": " + std::to_string(warnings) +
                                                   (warnings == 1 ? " warning" : " warnings") +
                                                   ", which --strict makes errors");
  }
  return report;
}

Report check_report(const CheckArgs& args) {
  CheckReport checked = check_scene_document(args.file, args.base_on, args.strict);
  Report report;
  report.exit_status = checked.has_error ? 1 : 0;
  report.findings = std::move(checked.findings);
  if (checked.strict_line) report.notes.push_back({*checked.strict_line, false, true});
  return report;
}

namespace {

class Check final : public CommandWith<CheckArgs> {
 public:
  explicit Check(Options& options) {
    args_.file = paths::kSceneDocument;
    options.positional("FILE", args_.file, "要检查的场景文档", false, paths::kSceneDocument);
    options.text("-b,--base-on", args_.base_on, "<BASE_ON>",
                 "也报告把FILE合并到这个策略时哪些部分不会被合并");
    options.strict(args_.strict);
    options.json();
  }

  Report run(const CommandContext&) override { return check_report(args_); }
};

}  // namespace

std::unique_ptr<Command> check_command(Options& options) {
  return std::make_unique<Check>(options);
}

}  // namespace trelis::tool
