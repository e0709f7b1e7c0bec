#!/usr/bin/env bash
# Runs every benchmark and prints each figure beside its baseline, with the ratio and its target
# (bench/summarize.py). Run as root, from a clone of the repository:
#   bash bench/run.sh [--quick]
# It installs what it needs when something is missing, builds Release into build-bench/ and
# writes the raw results to build-bench/bench/results/. The edits run in the test sandbox, on its
# tmpfs and on an ext4 image (build-bench/bench/ext4.img, 1 GiB, removed at the end) that the
# sandbox loop-mounts. --quick runs fewer repetitions: for trying the script, not for figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
out=$build/bench/results
image=$build/bench/ext4.img
quick=()
runs_large=5
runs_small=40
min_time=1
if [[ "${1:-}" == "--quick" ]]; then
  quick=(--quick)
  runs_large=2
  runs_small=10
  min_time=0.2
fi

# The build's packages, then the benchmarks' tools: hyperfine times processes, time(1) reports
# the peak memory, jq is the administrator's tool shown for information, mkfs.ext4 and losetup
# make and mount the ext4 image.
missing=false
for tool in cmake c++ jq hyperfine /usr/bin/time mkfs.ext4 losetup; do
  command -v "$tool" >/dev/null || missing=true
done
dpkg -s libbenchmark-dev rapidjson-dev libcli11-dev libglib2.0-dev >/dev/null 2>&1 || missing=true
if $missing; then
  bash "$root/scripts/install-deps.sh"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    jq hyperfine time e2fsprogs mount >/dev/null
fi

# shellcheck source=scripts/ccache-env.sh
source "$root/scripts/ccache-env.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTRELIS_BUILD_BENCH=ON -DTRELIS_WERROR=ON \
  -DTRELIS_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 >/dev/null
rm -rf "$out"
mkdir -p "$out"

echo "== load in a fresh process, beside a RapidJSON DOM parse (hyperfine)"
bash "$root/bench/load_timings.sh" "$build" "$out" "${quick[@]}"

echo "== compile throughput and load per module, in warm memory (Google Benchmark)"
"$build/bench/in_process_bench" --benchmark_min_time="$min_time" \
  --benchmark_out="$out/in_process.json" --benchmark_out_format=json

echo "== one edit as a whole process beside its floor, in the sandbox on tmpfs (hyperfine)"
"$build/tools/trelis-sandbox" --framework-status 1 --journal off --syslog "$out/syslog.txt" -- \
  "$root/bench/edit_timings.sh" "$build" "$out" "$runs_large" "$runs_small" tmpfs

echo "== one edit with the scene journal on and switched off, in the sandbox on tmpfs"
"$build/tools/trelis-sandbox" --framework-status 1 --syslog "$out/syslog-journal.txt" -- \
  "$root/bench/journal_timings.sh" "$build" "$runs_large" "$runs_small" tmpfs |
  tee "$out/journal.txt"

echo "== the same on ext4, an image loop-mounted in the sandbox (hyperfine)"
rm -f "$image"
truncate -s 1G "$image"
mkfs.ext4 -q -F "$image"
"$build/tools/trelis-sandbox" --framework-status 1 --journal off --syslog "$out/syslog.txt" -- \
  "$root/bench/edit_timings.sh" "$build" "$out" "$runs_large" "$runs_small" "$image"
mkfs.ext4 -q -F "$image"
"$build/tools/trelis-sandbox" --framework-status 1 --syslog "$out/syslog-journal.txt" -- \
  "$root/bench/journal_timings.sh" "$build" "$runs_large" "$runs_small" "$image" |
  tee -a "$out/journal.txt"
rm -f "$image"

echo "== figures (medians; ratio = product / baseline)"
python3 "$root/bench/summarize.py" "$out"
