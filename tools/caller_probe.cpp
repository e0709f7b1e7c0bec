// trelis-caller-probe: runs the library's caller check in this process and prints
// "permitted", "refused" (exit status 0) or "failure: <error>" (exit status 1). Copy it to the
// path whose permission is to be checked.
//
//   trelis-caller-probe [--after FILE]   with --after, checks only once FILE exists (so that a
//                                        test can replace the program's file while it runs)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "lib/caller_check.hpp"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--after") == 0) {
    while (!std::filesystem::exists(argv[2])) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  auto verdict = trelis::check_box_caller();
  if (!verdict) {
    std::printf("failure: %s\n", verdict.error().joined().c_str());
    return 1;
  }
  std::puts(*verdict == trelis::CallerVerdict::Permitted ? "permitted" : "refused");
  return 0;
}
