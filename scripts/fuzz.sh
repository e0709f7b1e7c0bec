#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 16 in build-fuzz/ and runs them side by side, one
# process per core. Each target starts from its corpus kept in the repository
# (fuzz/corpus/<folder>/: the hand-written seeds and what earlier runs learned) and writes what
# it finds to a scratch corpus (build-fuzz/corpus/<target>/).
#   fuzz.sh [--keep] [seconds per target (default 60)] [target name...]
#   fuzz.sh --build-only    builds the targets and runs none
#   --keep  afterwards minimises each run target's kept and scratch corpus (-merge=1) into its
#           kept folder, to be committed: the hand-written seeds stay as they are (any name but
#           40 hex digits), the inputs it found are named by their SHA-1.
# Prints the executions of each target; exits 1 when one crashed, its input saved under
# build-fuzz/crashes/ (rerun it with: build-fuzz/fuzz/<target> <input>). On a shared machine,
# run it under `nice -n 19`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
keep=0
build_only=0
if [[ "${1:-}" == "--build-only" ]]; then
  build_only=1
  shift
elif [[ "${1:-}" == "--keep" ]]; then
  keep=1
  shift
fi
seconds=${1:-60}
shift || true
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: fuzz.sh [--keep] [seconds per target] [target name...]" >&2
  exit 2
fi
dir="$root/build-fuzz"
# shellcheck source=scripts/ccache-env.sh
source "$root/scripts/ccache-env.sh"
CC=clang-16 CXX=clang++-16 cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTRELIS_BUILD_FUZZERS=ON -DTRELIS_BUILD_TESTS=OFF -DTRELIS_WERROR=ON >/dev/null
cmake --build "$dir" -j2 --target fuzzers >/dev/null
((build_only == 0)) || exit 0
if [[ -x /usr/bin/llvm-symbolizer ]]; then export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer; fi
mkdir -p "$dir/crashes"

# The targets to run: every line "<binary> <kept folder> <dictionary>" of fuzzers.txt, or those
# named on the command line.
selected=()
while read -r line; do
  name=$(basename "${line%% *}")
  if (($# == 0)) || [[ " $* " == *" $name "* ]]; then selected+=("$line"); fi
done <"$dir/fuzz/fuzzers.txt"
if (($# > 0 && ${#selected[@]} != $#)); then
  echo "fuzz.sh: no target of that name among: $(cut -d' ' -f1 "$dir/fuzz/fuzzers.txt" |
    xargs -n1 basename | xargs)" >&2
  exit 2
fi

# run <binary> <kept folder> <dictionary>: one run, its output in build-fuzz/<target>.log and
# its exit status in build-fuzz/<target>.status.
run() {
  local name status=0
  name=$(basename "$1")
  mkdir -p "$dir/corpus/$name"
  "$1" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -dict="$3" -artifact_prefix="$dir/crashes/$name-" "$dir/corpus/$name" "$2" \
    >"$dir/$name.log" 2>&1 || status=$?
  echo "$status" >"$dir/$name.status"
}

# keep <binary> <kept folder>: the hand-written seeds, and a small set of inputs of the kept and
# scratch corpus that add coverage to them, become the kept folder. Coverage here is the code
# reached, not how often (-use_counters=0): that keeps the folder to about half the inputs.
keep() {
  local name merged found='.*/[0-9a-f]{40}'  # an input a run found, named by its SHA-1
  name=$(basename "$1")
  merged="$dir/merged/$name"
  rm -rf "$merged"
  mkdir -p "$merged"
  find "$2" -maxdepth 1 -regextype posix-extended -type f ! -regex "$found" \
    -exec cp {} "$merged" \;
  "$1" -merge=1 -use_counters=0 -timeout=10 -rss_limit_mb=2048 \
    "$merged" "$2" "$dir/corpus/$name" >"$dir/$name.merge.log" 2>&1
  find "$2" -maxdepth 1 -regextype posix-extended -type f -regex "$found" -delete
  cp -rn "$merged/." "$2"
  echo "$name: kept $(find "$2" -type f | wc -l) inputs," \
    "$(du -sk --apparent-size "$2" | cut -f1) KB in ${2#"$root"/}"
}

cores=$(nproc)
for line in "${selected[@]}"; do
  while (($(jobs -rp | wc -l) >= cores)); do wait -n || true; done
  read -r binary kept dictionary <<<"$line"
  echo "$(basename "$binary"): fuzzing for $seconds s, log in build-fuzz/$(basename "$binary").log"
  run "$binary" "$kept" "$dictionary" &
done
wait

failed=0
for line in "${selected[@]}"; do
  read -r binary kept _ <<<"$line"
  name=$(basename "$binary")
  log="$dir/$name.log"
  status=$(cat "$dir/$name.status")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if ((status == 0)); then
    echo "$name: ${runs:-0} executions in ${seconds} s, no crash"
  else
    echo "$name: CRASHED after ${runs:-?} executions (exit $status); see $log"
    grep -E 'ERROR|runtime error|fuzz check failed|Test unit written' "$log" | head -5 || true
    failed=1
  fi
  if ((keep)); then keep "$binary" "$kept"; fi
done
exit "$failed"
