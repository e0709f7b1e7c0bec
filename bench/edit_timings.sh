#!/usr/bin/env bash
# Times whole processes inside a fresh sandbox whose framework is active and whose scene journal
# is switched off (run by bench/run.sh through tools/trelis-sandbox --framework-status 1
# --journal off; what the journal costs is journal_timings.sh's): one protected-user edit by the
# library,
# /usr/bin/tansel --sync N add_user_protect newuser, against floor-edit, which makes the system
# calls the edit must make and writes as many bytes, for --sync 1 (save only) and --sync 0
# (automatic: with the framework active, an incremental deployment through the interpreter
# stand-in), on the 100,000- and on the 20-entry scene.
#
# FS tmpfs: the edits write to the sandbox's /etc (an overlay on tmpfs); here jq doing the same
# JSON edit is timed too (information only: it writes no policy text and never syncs) and the
# peak memory of the large edit is taken. FS a path: an ext4 image, loop-mounted over
# /etc/trelis-scene first, so that the edits write to ext4.
#
#   edit_timings.sh BUILD_DIR OUT_DIR RUNS_LARGE RUNS_SMALL tmpfs|EXT4_IMAGE
#
# Writes OUT_DIR/edit-<tmpfs|ext4>-<large|small>.json (hyperfine) and, on tmpfs,
# OUT_DIR/memory.json.
set -euo pipefail
build=$1
out=$2
runs_large=$3
runs_small=$4
fs=$5
here=$(cd "$(dirname "$0")" && pwd)
scene=/etc/trelis-scene/scene/qel_boxctl.json
policy=/etc/trelis-scene/policy/qel_boxctl.policy
base_policy=/etc/tarpa/policy/qel_defender.policy
plugin_manager=/usr/lib/aarch64-linux-gnu/libtrelis_scene_pluginmgr.so.0
large=$build/bench/scenes/scene-100000.json
small=$build/bench/scenes/scene-20.json

# shellcheck source=bench/ext4_image.sh
source "$here/ext4_image.sh"

if [[ $fs == tmpfs ]]; then
  label=tmpfs
else
  label=ext4
  mount_ext4 "$fs"
  trap 'umount /etc/trelis-scene' EXIT
fi
mkdir -p "$(dirname "$scene")" "$(dirname "$policy")" "$(dirname "$base_policy")"
touch "$base_policy"

# Edits a copy of the scene $1 once and prints the sizes of the scene and policy text it wrote,
# for the floor to write as many bytes; the policy files are then there, so that --sync 0 deploys
# incrementally.
written_sizes() {
  cp "$1" "$scene"
  [[ "$(/usr/bin/tansel --sync 0 add_user_protect newuser)" == 0 ]] ||
    { echo "edit_timings.sh: the library edit failed" >&2; exit 1; }
  echo "$(stat -c %s "$scene") $(stat -c %s "$policy")"
}

# Times the edit and its floor, both sync modes, on the scene $1 ($2: large or small); the
# remaining arguments go to hyperfine.
time_edits() {
  local source=$1 size=$2
  shift 2
  local sizes floor extra=()
  sizes=$(written_sizes "$source")
  floor="$build/bench/floor-edit"
  if [[ $label == tmpfs ]]; then
    extra=(-n "jq" "$here/jq_edit.sh $scene newuser")
  fi
  # Each run starts from the same scene, its file system flushed.
  hyperfine -N --style basic "$@" --prepare "sh -c 'cp $source $scene && sync -f $scene'" \
    --export-json "$out/edit-$label-$size.json" \
    -n "library --sync 0" "/usr/bin/tansel --sync 0 add_user_protect newuser" \
    -n "floor --sync 0" "$floor --deploy $scene $policy $sizes $plugin_manager" \
    -n "library --sync 1" "/usr/bin/tansel --sync 1 add_user_protect newuser" \
    -n "floor --sync 1" "$floor $scene $policy $sizes $plugin_manager" \
    "${extra[@]}"
}

time_edits "$large" large --runs "$runs_large"
time_edits "$small" small --warmup 5 --runs "$runs_small"

if [[ $label == tmpfs ]]; then
  written_sizes "$large" >/dev/null
  cp "$large" "$scene"
  /usr/bin/time -f %M -o "$out/peak_kb" /usr/bin/tansel --sync 0 add_user_protect newuser \
    >/dev/null
  echo "{\"json_bytes\": $(stat -c %s "$large"), \"peak_kb\": $(cat "$out/peak_kb")}" \
    >"$out/memory.json"
fi
