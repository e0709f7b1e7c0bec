#!/usr/bin/env bash
# Times the load of the scene document in a fresh process (run by bench/run.sh): load-scene, the
# library's reader, against parse-json-dom, the same file read the same way and parsed into a
# RapidJSON DOM with the same flags, on the scenes of 20, 10,000 and 100,000 entries. The files
# are in the page cache after the warm-up runs. Reads only files of the build directory.
#
#   load_timings.sh BUILD_DIR OUT_DIR [--quick]
#
# Writes OUT_DIR/load-<entries>.json (hyperfine). --quick: a fifth of the runs.
set -euo pipefail
build=$1
out=$2
divisor=1
if [[ "${3:-}" == "--quick" ]]; then
  divisor=5
fi

# entries, runs
for plan in "20 500" "10000 100" "100000 20"; do
  read -r entries runs <<<"$plan"
  runs=$((runs / divisor))
  document=$build/bench/scenes/scene-$entries.json
  hyperfine -N --style basic --warmup 3 --runs "$runs" --export-json "$out/load-$entries.json" \
    -n "load-scene" "$build/bench/load-scene $document" \
    -n "parse-json-dom" "$build/bench/parse-json-dom $document"
done
