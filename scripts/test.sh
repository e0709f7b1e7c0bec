#!/usr/bin/env bash
# Installs what the tests need, builds and runs the test suite. Run as root: the tests that use
# the system's fixed paths run in a private mount namespace (nothing outside it is written).
#   test.sh             plain build in build/; every case but the long ones (label "long")
#   test.sh --long      the long cases too: the whole suite, as in .ci/run
#   test.sh --sanitize  build with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/
# The options go together (test.sh --sanitize --long).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build"
opts=()
select=(-LE long)
for arg in "$@"; do
  case $arg in
    --long) select=() ;;
    --sanitize)
      dir="$root/build-asan"
      opts=(-DTRELIS_SANITIZE=ON)
      export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
      export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
      ;;
    *)
      echo "usage: test.sh [--long] [--sanitize]" >&2
      exit 2
      ;;
  esac
done
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$dir" "${opts[@]}"
ctest --test-dir "$dir" --output-on-failure -j2 "${select[@]}"
