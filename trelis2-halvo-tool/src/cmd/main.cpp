// trelis2-halvo-tool: the administration program of the box scene.
#include <exception>
#include <iostream>

#include "cmd/command_line.hpp"
#include "cmd/dispatch.hpp"

namespace {

int run(int argc, char** argv) {
  using namespace trelis::tool;

  std::expected<Cli, int> cli = parse_command_line(argc, argv, std::cout, std::cerr);
  if (!cli) return cli.error();
  if (!cli->command) return 0;
  return run_command(*cli->command, std::cout, std::cerr);
}

}  // namespace

// An exception that escapes a command (out of memory, say) ends the run with one line and
// status 1, like any failure.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "trelis2-halvo-tool: " << e.what() << '\n';
  } catch (...) {
    std::cerr << "trelis2-halvo-tool: an exception of unknown type\n";
  }
  return 1;
}
