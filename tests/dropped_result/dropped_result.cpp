// Compiled by dropped_result_test.sh: with DROP defined, a call drops a Status and a Result,
// which must not compile; without it, the same results are dropped on purpose (cast to void).
#include "error/error.hpp"

namespace {

trelis::Status step() {
  return {};
}
trelis::Result<int> number() {
  return 1;
}

}  // namespace

void caller();
void caller() {
#ifdef DROP
  step();
  number();
#else
  static_cast<void>(step());
  static_cast<void>(number());
#endif
}
