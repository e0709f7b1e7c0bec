/*
 * Builds unified diffs with the dtl library. Both texts are split into lines, diffed, grouped into
 * hunks and printed under "---" and "+++" headers for the path. The whole result is then escaped
 * line by line, so control characters in the documents or the path never reach a terminal raw.
 */
#include "cmd/document_diff.hpp"

#include <sstream>
#include <vector>

#include <dtl/dtl.hpp>

#include "text/text.hpp"

namespace trelis::tool {
namespace {

// A final newline adds no empty line, so "a\nb\n" and "a\nb" both give "a" and "b", and an empty
// text gives no lines.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

// `text` with the control characters of each line escaped, its line breaks kept.
std::string escaped_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto end = text.find('\n');
    out += escape_control_characters(text.substr(0, end));
    if (end == std::string_view::npos) break;
    out += '\n';
    text.remove_prefix(end + 1);
  }
  return out;
}

}  // namespace

std::string unified_diff(std::string_view before, std::string_view after, const std::string& path) {
  // Equal inputs return empty before dtl runs, so no headers are printed.
  if (before == after) return {};
  dtl::Diff<std::string, std::vector<std::string>> diff(lines_of(before), lines_of(after));
  diff.compose();
  diff.composeUnifiedHunks();
  std::ostringstream out;
  out << "--- " << path << "\n+++ " << path << '\n';
  diff.printUnifiedFormat(out);
  // Escaping after printing covers the path in the headers as well as the hunks.
  return escaped_lines(out.str());
}

std::string dry_run_diff(const FileOutcome& file) {
  if (!file.compared) return {};
  return unified_diff(file.compared->before, file.compared->after, file.path);
}

}  // namespace trelis::tool
