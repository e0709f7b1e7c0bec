#include "sync/deployment.hpp"

#include <gtest/gtest.h>

namespace trelis {
namespace {

TEST(DeploymentTest, ChoiceByModeFilesAndFramework) {
  struct Row {
    std::uint32_t sync;
    bool files;
    bool active;
    Deployment expected;
  };
  const Row rows[] = {
      // Save only, whatever the system is in.
      {1, true, true, Deployment::None},
      {1, false, false, Deployment::None},
      // Full: deployPolicy while the framework is active, else compile for the next start.
      {2, true, true, Deployment::Full},
      {2, false, true, Deployment::Full},
      {2, true, false, Deployment::CompileOnly},
      // Automatic (0 and every other value): incremental only with both files and an active
      // framework.
      {0, true, true, Deployment::Incremental},
      {7, true, true, Deployment::Incremental},
      {0, false, true, Deployment::Full},
      {0, true, false, Deployment::CompileOnly},
      {0, false, false, Deployment::CompileOnly},
      {4294967295u, false, true, Deployment::Full},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("sync " + std::to_string(row.sync) + (row.files ? ", files" : ", no files") +
                 (row.active ? ", active" : ", inactive"));
    EXPECT_EQ(choose_deployment(row.sync, row.files, row.active), row.expected);
  }
}

}  // namespace
}  // namespace trelis
