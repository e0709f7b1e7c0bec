// trelis-caller-probe: runs the library's caller check in this process and prints
// "permitted", "refused" (exit status 0) or "failure: <error>" (exit status 1). Copy it to the
// path whose permission is to be checked.
#include <cstdio>

#include "lib/caller_check.hpp"

int main() {
  auto verdict = trelis::check_box_caller();
  if (!verdict) {
    std::printf("failure: %s\n", verdict.error().joined().c_str());
    return 1;
  }
  std::puts(*verdict == trelis::CallerVerdict::Permitted ? "permitted" : "refused");
  return 0;
}
