#!/usr/bin/env bash
# Times one library edit with the scene journal on and with it switched off
# (/etc/trelis-scene/journal.off), the same work otherwise: /usr/bin/tansel --sync 0
# remove_user_protect newuser on the 100,000- and on the 20-entry scene, in a fresh sandbox whose
# framework is active (run through tools/trelis-sandbox --framework-status 1), the two kinds of
# run taking turns so that the machine's load falls on both alike. Each timed edit follows an
# untimed one in the same mode (add_user_protect newuser) and edits the scene as that one left
# it, flushed: consecutive edits, as on a machine, where the journal finds the scene document as
# its last entry recorded it and hashes only what the edit writes. The journal keeps its entries
# and versions from run to run.
#
# FS tmpfs: the scene and the journal on the sandbox's own file system (an overlay on tmpfs). FS a
# path: an ext4 image, loop-mounted over /etc/trelis-scene, holding the journal too (bound over
# /var/lib/trelis-scene), so that both are written to ext4.
#
#   journal_timings.sh BUILD_DIR RUNS_LARGE RUNS_SMALL tmpfs|EXT4_IMAGE
#
# Prints the median wall time of each and their ratio.
set -euo pipefail
build=$1
runs_large=$2
runs_small=$3
fs=$4
here=$(cd "$(dirname "$0")" && pwd)
scene=/etc/trelis-scene/scene/qel_boxctl.json
policy=/etc/trelis-scene/policy/qel_boxctl.policy
base_policy=/etc/tarpa/policy/qel_defender.policy
off=/etc/trelis-scene/journal.off
large=$build/bench/scenes/scene-100000.json
small=$build/bench/scenes/scene-20.json
if [[ $fs == tmpfs ]]; then
  label=tmpfs
else
  label=ext4
  # shellcheck source=bench/ext4_image.sh
  source "$here/ext4_image.sh"
  mount_ext4 "$fs"
  mkdir -p /etc/trelis-scene/.journal /var/lib/trelis-scene
  chmod 0755 /etc/trelis-scene/.journal
  mount --bind /etc/trelis-scene/.journal /var/lib/trelis-scene
  trap 'umount /var/lib/trelis-scene; umount /etc/trelis-scene' EXIT
fi
mkdir -p "$(dirname "$scene")" "$(dirname "$policy")" "$(dirname "$base_policy")"
touch "$base_policy"

# The wall time of one edit of the scene, in microseconds, after an untimed one.
one_edit() {
  [[ "$(/usr/bin/tansel --sync 0 add_user_protect newuser)" == 0 ]] ||
    { echo "journal_timings.sh: the library edit failed" >&2; exit 1; }
  sync -f "$scene"
  sync -f "$policy"
  local start end
  start=$(date +%s%N)
  [[ "$(/usr/bin/tansel --sync 0 remove_user_protect newuser)" == 0 ]] ||
    { echo "journal_timings.sh: the library edit failed" >&2; exit 1; }
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

median() {
  sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}

# Times $2 runs of each kind on the scene $1, named $3.
time_scene() {
  local source=$1 runs=$2 name=$3 i on=() offs=()
  # The policy files exist, so that every timed edit deploys incrementally.
  cp "$source" "$scene"
  rm -f "$off"
  one_edit >/dev/null
  for ((i = 0; i < runs; i++)); do
    rm -f "$off"
    on+=("$(one_edit)")
    touch "$off"
    offs+=("$(one_edit)")
  done
  local on_median off_median
  on_median=$(printf '%s\n' "${on[@]}" | median)
  off_median=$(printf '%s\n' "${offs[@]}" | median)
  awk -v name="$name" -v on="$on_median" -v off="$off_median" -v runs="$runs" 'BEGIN {
    printf "%-34s journal on %10.1f ms   off %10.1f ms   ratio %.3f   (%d runs each)\n",
      name, on / 1000, off / 1000, on / off, runs }'
}

time_scene "$large" "$runs_large" "100,000-entry scene, $label"
time_scene "$small" "$runs_small" "20-entry scene, $label"
