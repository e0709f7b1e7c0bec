/*
 * Builds the journal's Command operation from this process's NUL-separated command line: the first
 * word becomes the name and the rest become the arguments.
 */
#include "cmd/command_operation.hpp"

#include <string>
#include <vector>

#include "sync/sync.hpp"

namespace trelis::tool {

JournalOperation command_operation() {
  JournalOperation operation;
  operation.kind = JournalOperationKind::Command;
  auto line = read_file("/proc/self/cmdline");
  // An unreadable command line still yields a Command operation, with an empty name and no
  // arguments.
  if (!line) return operation;
  std::vector<std::string> words;
  std::size_t at = 0;
  // Splits on each NUL. For "a\0b\0", the words are "a" and then "b", after which at reaches the
  // size. A trailing NUL adds no empty word, but two NULs in a row add an empty one.
  while (at < line->size()) {
    const std::size_t end = line->find('\0', at);
    const std::size_t stop = end == std::string::npos ? line->size() : end;
    words.emplace_back(*line, at, stop - at);
    at = stop + 1;
  }
  if (words.empty()) return operation;
  operation.name = std::move(words.front());
  operation.arguments.assign(std::make_move_iterator(words.begin() + 1),
                             std::make_move_iterator(words.end()));
  return operation;
}

}  // namespace trelis::tool
