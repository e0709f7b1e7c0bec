// The box-control library exports its C functions and nothing else.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "run.hpp"

namespace {

TEST(LibrarySymbols, EveryDefinedDynamicSymbolIsAnExport) {
  auto nm = trelis::testing::run({"/usr/bin/nm", "-D", "--defined-only", TRELIS_BOXCTL_LIBRARY});
  ASSERT_EQ(nm.exit_code, 0) << nm.err;
  std::istringstream lines(nm.out);
  for (std::string line; std::getline(lines, line);) {
    std::string name = line.substr(line.rfind(' ') + 1);  // "<address> <type> <name>"
    EXPECT_TRUE(name.starts_with("trelis_scene_box_")) << line;
  }
  EXPECT_NE(nm.out.find(" T trelis_scene_box_get_module_status_from_conf\n"), std::string::npos)
      << nm.out;
}

}  // namespace
