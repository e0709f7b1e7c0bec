// Four processes editing the scene at once through the library, 50 mixed edits each, with an
// active framework and automatic deployment: no edit is lost, both files stay valid and every
// commit deploys exactly once. Without the scene lock, 5 edits each lost updates in every try
// (docs/ci.md): 50 keep a margin of ten.
//
// Each process edits only its own user's boxes and its own protected users, so the final state
// is predictable whatever the interleaving: the entries of one process keep the order its own
// edits give them. The module status edits all set status 1.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "compiler/compiler.hpp"
#include "document/policy_json.hpp"
#include "sandbox_fixture.hpp"
#include "scene_fixtures.hpp"

namespace trelis::testing {
namespace {

using Lines = std::vector<std::string>;

constexpr int kProcesses = 4;
constexpr int kEditsEach = 50;

// The arguments of edit `i` of process `p`.
Lines edit_of(int p, int i) {
  std::string user = "u" + std::to_string(p);
  auto box_name = [](int n) { return "b" + std::to_string(n); };
  auto protected_user = [&](int n) { return user + "k" + std::to_string(n); };
  switch (i % 5) {
    case 0:
      return {"set_attr", user, box_name(i), "1"};  // a new hidden box
    case 1:
      return {"set_attr", user, box_name(i - 1), "0"};  // shown: moves to the end
    case 2:
      if (i >= 7) return {"remove_box", user, box_name(i - 7)};
      return {"add_user_protect", protected_user(i)};
    case 3:
      return {"add_user_protect", protected_user(i)};
    default:
      if ((i / 5) % 2 == 0) return {"remove_user_protect", protected_user(i - 1)};
      return {"set_module_status", "1"};
  }
}

// What the edits of one process leave: its boxes and its protected users, in order.
struct Model {
  std::vector<BoxItem> boxes;
  Lines users;
  int section_commits = 0;
  int status_commits = 0;

  void apply(const Lines& edit) {
    auto box = [&](const std::string& user, const std::string& name) {
      return std::find_if(boxes.begin(), boxes.end(), [&](const BoxItem& b) {
        return b.username == user && b.box_name == name;
      });
    };
    const std::string& op = edit[0];
    if (op == "set_module_status") {
      ++status_commits;
      return;
    }
    ++section_commits;
    if (op == "set_attr") {
      if (auto found = box(edit[1], edit[2]); found != boxes.end()) boxes.erase(found);
      boxes.push_back(BoxItem{edit[1], edit[2], edit[3] == "1"});
    } else if (op == "remove_box") {
      boxes.erase(box(edit[1], edit[2]));
    } else if (op == "add_user_protect") {
      if (std::find(users.begin(), users.end(), edit[1]) == users.end()) users.push_back(edit[1]);
    } else if (op == "remove_user_protect") {
      users.erase(std::find(users.begin(), users.end(), edit[1]));
    }
  }
};

// Runs the edits of process `p` one call at a time; returns the exit status for the parent.
int run_edits(int p) {
  try {
    for (int i = 0; i < kEditsEach; ++i) {
      RunResult result = call_library(edit_of(p, i));
      if (result.out != "0\n") {
        std::fprintf(stderr, "process %d, edit %d (%s): %s%s", p, i, edit_of(p, i)[0].c_str(),
                     result.out.c_str(), result.err.c_str());
        return 1;
      }
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "process %d: %s\n", p, e.what());
    return 2;
  }
}

template <class T, class Keep>
std::vector<T> only(const std::vector<T>& all, Keep keep) {
  std::vector<T> kept;
  std::copy_if(all.begin(), all.end(), std::back_inserter(kept), keep);
  return kept;
}

// The number of entries of `expected` missing from `actual` plus those `actual` has too many.
template <class T>
int differences(std::vector<T> expected, std::vector<T> actual) {
  int missing = 0;
  for (const T& item : expected) {
    auto found = std::find(actual.begin(), actual.end(), item);
    if (found == actual.end()) {
      ++missing;
    } else {
      actual.erase(found);
    }
  }
  return missing + static_cast<int>(actual.size());
}

TEST_F(SandboxTest, FourEditorsAtOnceLoseNoEditAndDeployEachCommitOnce) {
  sandbox->write_scene(box_scene(false, "disabled", box("root", "keep", true), R"("root")"));
  sandbox->write_file(kPolicyText, "");
  sandbox->write_file(kBasePolicy, "base");
  sandbox->set_framework_status("1");
  syslog.reset();  // the edits log nothing worth keeping; no catcher, no record queued

  auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> workers;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(run_edits(p));
    workers.push_back(pid);
  }
  for (pid_t pid : workers) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker " << pid;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const std::string scene = sandbox->read_scene();
  auto parsed = parse_policy(scene);
  ASSERT_TRUE(parsed) << parsed.error().joined();
  EXPECT_EQ(sandbox->read_file(kPolicyText), render_text(build_context(*parsed)));
  const Module& boxctl = *find_in(parsed->modules, "boxctl");
  EXPECT_TRUE(boxctl.enabled);
  EXPECT_EQ(boxctl.interactive, Interactive::Disabled);

  const std::vector<BoxItem> boxes = saved_boxes(scene);
  const Lines users = saved_users(scene);
  EXPECT_EQ(only(boxes, [](const BoxItem& b) { return b.username == "root"; }),
            (std::vector<BoxItem>{{"root", "keep", true}}));
  EXPECT_EQ(only(users, [](const std::string& u) { return u == "root"; }), Lines{"root"});
  int lost = 0, section_commits = 0, status_commits = 0;
  for (int p = 0; p < kProcesses; ++p) {
    SCOPED_TRACE("process " + std::to_string(p));
    Model model;
    for (int i = 0; i < kEditsEach; ++i) model.apply(edit_of(p, i));
    const std::string user = "u" + std::to_string(p);
    auto own_boxes = only(boxes, [&](const BoxItem& b) { return b.username == user; });
    auto own_users = only(users, [&](const std::string& u) { return u.starts_with(user + "k"); });
    EXPECT_EQ(own_boxes, model.boxes);
    EXPECT_EQ(own_users, model.users);
    lost += differences(model.boxes, own_boxes) + differences(model.users, own_users);
    section_commits += model.section_commits;
    status_commits += model.status_commits;
  }

  // One deployment sequence per commit: a box or user edit recompiles and deploys the box
  // section, a module status edit sets the module's dynamic variable.
  int sections = 0, statuses = 0;
  const Lines journal = sandbox->journal(Standin::Interpreter);
  for (std::size_t i = 0; i < journal.size(); ++i) {
    if (journal[i] == "modifyDynamicVariable demo boxctl 1") {
      ++statuses;
    } else if (journal[i] == "compileSectionPolicy demo demo_boxctl" && i + 1 < journal.size() &&
               journal[i + 1] == "deployPolicy") {
      ++sections;
      ++i;
    } else {
      ADD_FAILURE() << "journal line " << i << " is no deployment sequence: " << journal[i];
    }
  }
  EXPECT_EQ(sections, section_commits);
  EXPECT_EQ(statuses, status_commits);
  std::printf(
      "stress: %d processes x %d edits in %.1f s, edits lost: %d, deployments: %d section "
      "+ %d dynamic variable\n",
      kProcesses, kEditsEach, seconds, lost, sections, statuses);
  EXPECT_EQ(lost, 0);
}

}  // namespace
}  // namespace trelis::testing
