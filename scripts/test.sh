#!/usr/bin/env bash
# Installs what the tests need, builds and runs the whole suite. Run as root: the tests that use
# the system's fixed paths run in a private mount namespace (nothing outside it is written).
#   test.sh             plain build in build/
#   test.sh --sanitize  build with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build"
opts=()
if [[ "${1:-}" == "--sanitize" ]]; then
  dir="$root/build-asan"
  opts=(-DTRELIS_SANITIZE=ON)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$dir" "${opts[@]}"
ctest --test-dir "$dir" --output-on-failure -j2
