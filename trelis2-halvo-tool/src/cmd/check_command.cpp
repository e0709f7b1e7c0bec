#include "cmd/check_command.hpp"

#include <optional>
#include <ostream>

#include "document/document.hpp"
#include "io/file_io.hpp"
#include "sync/sync.hpp"

namespace trelis::tool {
namespace {

// "FILE:LINE:COLUMN: message" when the reading error names its position, else "FILE: text".
std::string reading_problem(const std::string& file, const Error& error) {
  const std::string& text = error.root().text;
  std::optional<PositionedMessage> split = split_position_suffix(text);
  if (!split) return file + ": " + error.joined();
  return file + ":" + std::to_string(split->line) + ":" + std::to_string(split->column) + ": " +
         std::string(split->message);
}

}  // namespace

std::optional<std::string> check_scene_document(const std::string& file) {
  Result<std::string> bytes = read_file(file);
  if (!bytes) return file + ": " + bytes.error().joined();
  Result<Policy> policy = parse_policy(*bytes);
  if (!policy) return reading_problem(file, policy.error());
  if (std::optional<std::string> unsafe = policy_text_problem(*policy)) {
    return file + ": " + *unsafe;
  }
  return std::nullopt;
}

int run_check(const CheckArgs& args, std::ostream& err) {
  std::optional<std::string> problem = check_scene_document(args.file);
  if (!problem) return 0;
  err << *problem << '\n' << std::flush;
  return 1;
}

}  // namespace trelis::tool
