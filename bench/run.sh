#!/usr/bin/env bash
# Runs every benchmark and the whole-process edit timings and prints each figure beside its
# baseline, with the ratio and its target. Run as root (the edits run in the test sandbox):
#   bash bench/run.sh [--quick]
# Builds Release into build-bench/; writes the raw results to build-bench/bench/results/.
# --quick runs fewer repetitions (for trying the script, not for figures).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
out=$build/bench/results
runs_large=5
runs_small=40
min_time=1
if [[ "${1:-}" == "--quick" ]]; then
  runs_large=2
  runs_small=10
  min_time=0.2
fi

# jq is the administrator's tool compared against, hyperfine times processes, time(1) reports
# the peak memory.
missing=()
for tool in jq hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || missing+=("$(basename "$tool")")
done
if ((${#missing[@]} > 0)); then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    >/dev/null
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTRELIS_BUILD_BENCH=ON -DTRELIS_WERROR=ON \
  -DTRELIS_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 >/dev/null
mkdir -p "$out"

echo "== load, save and compile beside RapidJSON and memcpy (Google Benchmark)"
"$build/bench/side_by_side_bench" --benchmark_min_time="$min_time" \
  --benchmark_out="$out/side_by_side.json" --benchmark_out_format=json \
  --benchmark_counters_tabular=true

echo "== one edit as a whole process, in the sandbox (hyperfine)"
rm -f "$out/syslog.txt"
"$build/tools/trelis-sandbox" --syslog "$out/syslog.txt" -- \
  "$root/bench/edit_timings.sh" "$build" "$out" "$runs_large" "$runs_small"

echo "== figures (medians; ratio = product / baseline)"
python3 "$root/bench/summarize.py" "$out"
