/*
 * Yields an extra verbose line only when the outermost error element is the to-add context and
 * carries a non-empty path.
 */
#include "cmd/merge_failure_line.hpp"

#include "cmd/merge_command.hpp"

namespace trelis::tool {

std::optional<std::string> merge_failure_line(const Error& error) {
  const ErrorElement& outermost = error.elements().front();
  const bool to_add = outermost.kind == ErrorElementKind::Context &&
                      outermost.text == kToAddContext && !outermost.path.empty();
  if (!to_add) return std::nullopt;
  return "merge: " + outermost.path + " was given with -a";
}

}  // namespace trelis::tool
