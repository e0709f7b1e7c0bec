#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a while, starting from
# its seed inputs (fuzz/corpus/) and what earlier runs found (build-fuzz/corpus/).
#   fuzz.sh [seconds per target (default 60)] [target name...]
# Prints the executions of each target; exits 1 when one crashed, its input saved under
# build-fuzz/crashes/ (rerun it with: build-fuzz/fuzz/<target> <input>).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
dir="$root/build-fuzz"
CC=clang-16 CXX=clang++-16 cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTRELIS_BUILD_FUZZERS=ON -DTRELIS_BUILD_TESTS=OFF -DTRELIS_WERROR=ON >/dev/null
cmake --build "$dir" -j2 --target fuzzers >/dev/null
if [[ -x /usr/bin/llvm-symbolizer ]]; then export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer; fi

failed=0
while read -r binary seeds dictionary; do
  name=$(basename "$binary")
  if (($# > 0)) && [[ " $* " != *" $name "* ]]; then continue; fi
  mkdir -p "$dir/corpus/$name" "$dir/crashes"
  log="$dir/$name.log"
  status=0
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -dict="$dictionary" -artifact_prefix="$dir/crashes/$name-" "$dir/corpus/$name" "$seeds" \
    >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if ((status == 0)); then
    echo "$name: ${runs:-0} executions in ${seconds} s, no crash"
  else
    echo "$name: CRASHED after ${runs:-?} executions (exit $status); see $log"
    grep -E 'ERROR|runtime error|fuzz check failed|Test unit written' "$log" | head -5 || true
    failed=1
  fi
done <"$dir/fuzz/fuzzers.txt"
exit "$failed"
