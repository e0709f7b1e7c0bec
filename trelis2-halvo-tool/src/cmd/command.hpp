// What a command of the program is: it declares its options (through Options, when it is made),
// runs, and returns one Report. Each command is one file, <name>_command.cpp, that makes it for
// its row of the table (command_table.cpp); nothing else of the program knows it.
#pragma once

#include "cmd/options.hpp"
#include "cmd/report.hpp"
#include "sync/sync.hpp"

namespace trelis::tool {

// What a command has at hand while it runs.
struct CommandContext {
  // How long to wait for a lock that another editor holds (--wait), and whom to tell.
  LockWait lock_wait;
};

class Command {
 public:
  Command() = default;
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;
  virtual ~Command() = default;

  // Runs the command with the options the parse left; its failure is in the report.
  [[nodiscard]] virtual Report run(const CommandContext& context) = 0;
};

// A command that keeps its parsed arguments in a record of its own, which tests of the command
// line read.
template <class Args>
class CommandWith : public Command {
 public:
  const Args& args() const { return args_; }

 protected:
  Args args_;
};

}  // namespace trelis::tool
