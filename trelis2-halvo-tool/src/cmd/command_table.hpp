// The program's commands, one row each, in the order the help lists them.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "cmd/command.hpp"
#include "cmd/options.hpp"

namespace trelis::tool {

// Who may run a command: root only, or any user (who may still lack the right to read what it
// reads).
enum class Access { Root, AnyUser };

struct CommandRow {
  // The command's words after the program's name, "history show"; the command of the words
  // before the last one comes earlier in the table.
  std::string_view words;
  const char* description;  // what the help says of it
  Access access = Access::AnyUser;
  // Declares the command's options and returns the command that runs with them; none for a
  // command that only groups others ("config"), which needs one of them.
  std::unique_ptr<Command> (*make)(Options&) = nullptr;
};

// Every row, a command after the one it belongs to.
std::span<const CommandRow> command_rows();

}  // namespace trelis::tool
