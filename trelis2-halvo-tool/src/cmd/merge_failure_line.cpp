#include "cmd/merge_failure_line.hpp"

#include <algorithm>
#include <string_view>

#include "io/file_io.hpp"

namespace trelis::tool {
namespace {

// The contexts of merge_policies and load_merge_source.
constexpr std::string_view kToAddContext = "failed to load to_add policy";
constexpr std::string_view kSourceContext = "failed to load base_on policy from ";

// Whether the chain names `file`: the path of a failed system call, the file refused for not
// being a regular file, or the document that could not be read as JSON.
bool names(const Error& error, const std::string& file) {
  return std::ranges::any_of(error.elements(), [&](const ErrorElement& element) {
    if (element.kind == ErrorElementKind::Io) return element.path == file;
    if (element.kind == ErrorElementKind::Text) {
      return element.text.starts_with(std::string(kRefusalToRead) + file + ": ");
    }
    return element.kind == ErrorElementKind::Context && element.text.starts_with(kSourceContext) &&
           element.text.substr(kSourceContext.size()) == file;
  });
}

}  // namespace

std::optional<std::string> merge_failure_line(const MergeArgs& args, const Error& error) {
  if (error.outermost() != kToAddContext) return std::nullopt;
  for (const std::string& file : args.to_add) {
    if (names(error, file)) return "merge: " + file + " was given with -a";
  }
  return std::nullopt;
}

}  // namespace trelis::tool
