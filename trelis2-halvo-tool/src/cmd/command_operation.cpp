#include "cmd/command_operation.hpp"

#include <string>
#include <vector>

#include "io/file_io.hpp"

namespace trelis::tool {

JournalOperation command_operation() {
  JournalOperation operation;
  operation.kind = JournalOperationKind::Command;
  auto line = read_file("/proc/self/cmdline");
  if (!line) return operation;
  std::vector<std::string> words;
  std::size_t at = 0;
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

JournalOperation config_set_operation(const ConfigSetArgs& args) {
  JournalOperation operation;
  operation.kind = JournalOperationKind::ConfigSet;
  auto add = [&](const char* name, const std::optional<bool>& value) {
    if (!value) return;
    operation.arguments.emplace_back(name);
    operation.arguments.emplace_back(*value ? "true" : "false");
  };
  add("initialized", args.initialized);
  add("sync_trelis_utils", args.sync_trelis_utils);
  add("box_enabled", args.box_enabled);
  return operation;
}

}  // namespace trelis::tool
