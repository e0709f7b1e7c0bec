// The program's command line: grammar, help and usage errors.
#pragma once

#include <expected>
#include <iosfwd>

#include "cmd/tool_command.hpp"

namespace trelis::tool {

// Parses the arguments of the program (argv[0] names it in usage lines). Help requested by
// `-h`, `--help` or a `help` subcommand is printed on `out` and ends the parse with exit status
// 0; a usage error (the parser's message and a usage line) and `config` or `sync` without a
// subcommand (that command's help) are printed on `err` and end it with exit status 2.
[[nodiscard]] std::expected<Cli, int> parse_command_line(int argc, const char* const* argv,
                                                         std::ostream& out, std::ostream& err);

}  // namespace trelis::tool
