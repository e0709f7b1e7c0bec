// trelis2-halvo-tool: the administration program of the box scene.
#include <iostream>

#include "cmd/command_line.hpp"
#include "cmd/dispatch.hpp"

int main(int argc, char** argv) {
  using namespace trelis::tool;

  std::expected<Cli, int> cli = parse_command_line(argc, argv, std::cout, std::cerr);
  if (!cli) return cli.error();
  if (!cli->command) return 0;
  return run_command(*cli->command, std::cout, std::cerr);
}
