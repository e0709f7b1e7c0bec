// The program's command line: grammar (from the command table), help and usage errors.
#pragma once

#include <expected>
#include <iosfwd>
#include <memory>
#include <optional>

#include "cmd/command.hpp"
#include "cmd/command_table.hpp"
#include "cmd/options.hpp"

namespace trelis::tool {

// The command that the command line chose, with its options parsed into it, ready to run.
struct ToolCommand {
  const CommandRow* row = nullptr;
  std::unique_ptr<Command> command;
  CommonFlags flags;
};

struct Cli {
  std::optional<ToolCommand> command;  // absent when the program was started without one
};

// Parses the arguments of the program (argv[0] names it in usage lines). Help requested by
// `-h`, `--help` or a `help` subcommand is printed on `out` and ends the parse with exit status
// 0; a usage error (the parser's message, naming unexpected arguments in the order given, and a
// usage line) and a command that needs a subcommand given without one (that command's help) are
// printed on `err` and end it with exit status 2.
[[nodiscard]] std::expected<Cli, int> parse_command_line(int argc, const char* const* argv,
                                                         std::ostream& out, std::ostream& err);

}  // namespace trelis::tool
