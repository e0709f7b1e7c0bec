#!/usr/bin/env bash
# Times whole processes inside a fresh sandbox (run by bench/run.sh through tools/trelis-sandbox):
# one protected-user edit by the library (/usr/bin/tansel, save only) against jq doing the same
# JSON edit and against floor-edit (the same system calls and nothing else), on the largest and
# the smallest benchmark scene; and the peak memory of the large edit.
#   edit_timings.sh BUILD_DIR OUT_DIR RUNS_LARGE RUNS_SMALL
set -euo pipefail
build=$1
out=$2
runs_large=$3
runs_small=$4
here=$(cd "$(dirname "$0")" && pwd)
scene=/etc/trelis-scene/scene/qel_boxctl.json
policy=/etc/trelis-scene/policy/qel_boxctl.policy
plugin_manager=/usr/lib/aarch64-linux-gnu/libtrelis_scene_pluginmgr.so.0
large=$build/bench/scenes/scene-100000.json
small=$build/bench/scenes/scene-20.json
edit=(/usr/bin/tansel --sync 1 add_user_protect newuser)
mkdir -p "$(dirname "$scene")" "$(dirname "$policy")"

# The size of the policy text an edit of `scene` writes, for the floor to write as much.
text_bytes() {
  cp "$1" "$scene"
  [[ "$("${edit[@]}")" == 0 ]] || { echo "the library edit failed" >&2; exit 1; }
  stat -c %s "$policy"
}

large_text=$(text_bytes "$large")
cp "$large" "$scene"
/usr/bin/time -f %M -o "$out/peak_kb" "${edit[@]}" >/dev/null
echo "{\"json_bytes\": $(stat -c %s "$large"), \"text_bytes\": $large_text," \
  "\"peak_kb\": $(cat "$out/peak_kb")}" >"$out/memory.json"

hyperfine -N --style basic --runs "$runs_large" --prepare "cp $large $scene" \
  --export-json "$out/large.json" \
  -n library "${edit[*]}" \
  -n jq "$here/jq_edit.sh $scene newuser" \
  -n floor "$build/bench/floor-edit $scene $policy $large_text $plugin_manager"

small_text=$(text_bytes "$small")
hyperfine -N --style basic --warmup 5 --runs "$runs_small" --prepare "cp $small $scene" \
  --export-json "$out/small.json" \
  -n library "${edit[*]}" \
  -n jq "$here/jq_edit.sh $scene newuser" \
  -n floor "$build/bench/floor-edit $scene $policy $small_text $plugin_manager"
