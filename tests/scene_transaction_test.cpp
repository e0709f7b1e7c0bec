// Editors in different processes at the same time lose no update.
#include <gtest/gtest.h>

#include "policy/compiler.hpp"
#include "sandbox_test.hpp"
#include "scene_fixtures.hpp"

namespace trelis::testing {
namespace {

TEST_F(SandboxTest, ConcurrentEditorsLoseNoUpdate) {
  constexpr int kEditsEach = 15;
  sandbox->write_scene(box_scene());
  sandbox->write_file(kPolicyText, "");
  sandbox->write_file(kBasePolicy, "base");
  sandbox->set_framework_status("1");

  // Two shells, each adding its own boxes one call at a time, started together.
  auto loop = [&](const std::string& user) {
    return "for i in $(seq " + std::to_string(kEditsEach) + "); do " + kCallTool + " set_attr " +
           user + " box$i 1 >/dev/null || exit 1; done";
  };
  RunResult both =
      run({"/bin/bash", "-c",
           "(" + loop("alice") + ") & a=$!; (" + loop("bob") + ") & b=$!; wait $a && wait $b"});
  ASSERT_EQ(both.exit_code, 0) << both.err;

  std::vector<BoxItem> boxes = saved_boxes(sandbox->read_scene());
  ASSERT_EQ(boxes.size(), 2u * kEditsEach);
  for (const char* user : {"alice", "bob"}) {
    for (int i = 1; i <= kEditsEach; ++i) {
      BoxItem item{user, "box" + std::to_string(i), true};
      EXPECT_NE(std::find(boxes.begin(), boxes.end(), item), boxes.end()) << item.debug();
    }
  }
  Policy saved = parse_policy(sandbox->read_scene()).value();
  EXPECT_EQ(sandbox->read_file(kPolicyText), render_text(build_context(saved)));
  auto calls = sandbox->journal(Standin::Interpreter);
  ASSERT_EQ(calls.size(), 4u * kEditsEach);
  for (std::size_t i = 0; i < calls.size(); i += 2) {
    EXPECT_EQ(calls[i], "compileSectionPolicy demo demo_boxctl");
    EXPECT_EQ(calls[i + 1], "deployPolicy");
  }
}

}  // namespace
}  // namespace trelis::testing
