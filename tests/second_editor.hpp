// Another editor of the scene, stopped by the test in the middle of its edit.
#pragma once

#include <future>
#include <string>

#include "run.hpp"
#include "sandbox.hpp"
#include "scene_fixtures.hpp"

namespace trelis::testing {

inline constexpr const char* kMerge = "trelis2_scene_plugin_merge_policy";

// Another editor in the middle of its edit: a library call that the test stops inside the
// plug-in manager's merge, with the scene lock held.
class SecondEditor {
 public:
  SecondEditor(const Sandbox& sandbox, const std::string& user) : sandbox_(sandbox) {
    sandbox_.hold(kMerge);
    result_ = std::async(std::launch::async, [user] {
      return call_library({"--sync", "1", "add_user_protect", user});
    });
    sandbox_.wait_until_held(kMerge);
  }
  SecondEditor(const SecondEditor&) = delete;
  SecondEditor& operator=(const SecondEditor&) = delete;
  ~SecondEditor() { finish(); }

  // Lets the edit go on and returns the library's answer.
  int finish() {
    sandbox_.release(kMerge);
    if (result_.valid()) answer_ = library_result(result_.get());
    return answer_;
  }

 private:
  const Sandbox& sandbox_;
  std::future<RunResult> result_;
  int answer_ = 0x7fffffff;
};

}  // namespace trelis::testing
