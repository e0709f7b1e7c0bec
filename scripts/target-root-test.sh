#!/usr/bin/env bash
# Installs the arm64 Debian packages the way a device receives them and checks that they work
# there: makes a minimal arm64 Debian 12 root with mmdebstrap in build-target-root/root, installs
# every package of build-deb/arm64/ into it with apt (their declared dependencies bring in what
# they need), runs in it, as AArch64 programs under qemu-user (binfmt_misc), the program's
# commands, a C program cross-built against the header and pkg-config file installed in the root
# and the plug-in loaded by the plug-in host, then purges the packages and checks that none of
# their files is left. Prints one line per check and exits 1 when one failed. Run as root on an
# x86_64 Debian 12 machine.
#
#   target-root-test.sh [--build-packages]
#
# The packages are those in build-deb/arm64/ (scripts/build-packages.sh), built first when there
# are none, or anew with --build-packages. The stand-ins of the interpreter library and of the
# plug-in manager (platform/) and the plug-in host (tools/) are test fixtures of no package: they
# come from the cross build in build-aarch64/ (scripts/cross-test.sh's; the script builds just
# these targets there) and are put where the system has them, /usr/lib/aarch64-linux-gnu and a
# permitted program's path. The root is made anew on every run and kept for inspection until the
# next one. The script runs in a private mount namespace of its own: the root's /proc, /run and
# /sys (a tmpfs holding the framework status file) are mounted there and unmounted on exit, and
# vanish with the namespace even when the script is killed. Nothing of the machine's own /etc,
# /usr, /dev or /sys is written.
# shellcheck disable=SC2016 # dpkg-query formats, jq filters and expected texts hold a literal $
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

build_packages=0
case ${1:-} in
  "") ;;
  --build-packages) build_packages=1 ;;
  *)
    echo "usage: target-root-test.sh [--build-packages]" >&2
    exit 2
    ;;
esac
if [[ $(id -u) -ne 0 ]]; then
  echo "target-root: run as root (it makes a root file system and mounts in it)" >&2
  exit 1
fi
if [[ ${TRELIS_TARGET_ROOT_NAMESPACE:-} != 1 ]]; then
  export TRELIS_TARGET_ROOT_NAMESPACE=1
  exec unshare --mount --propagation private bash "$0" "$@"
fi

# Nothing asks: no command reads the terminal, whatever standard input the script was given.
exec </dev/null
umask 022
export DEBIAN_FRONTEND=noninteractive
work="$root/build-target-root"
target="$work/root"
debs="$root/build-deb/arm64"
cross="$root/build-aarch64"
fixtures="$root/tests/target_root"
libdir=/usr/lib/aarch64-linux-gnu
scene=/etc/trelis-scene/scene/qel_boxctl.json
policy=/etc/trelis-scene/policy/qel_boxctl.policy
config=/etc/trelis-scene/config.json
version=$(sed -n 's/^project([^ ]* VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
begin=$SECONDS
# shellcheck source=scripts/ccache-env.sh
source "$root/scripts/ccache-env.sh"

# The cross toolchain, qemu-user and the package tools (install-cross-deps.sh runs apt-get update
# first), then what this script uses besides.
bash "$root/scripts/install-cross-deps.sh"
apt-get install -y -qq --no-install-recommends mmdebstrap arch-test jq attr >/dev/null
bash "$root/scripts/qemu-binfmt.sh"

shopt -s nullglob
packages=("$debs"/*.deb)
if [[ $build_packages == 1 || ${#packages[@]} -eq 0 ]]; then
  bash "$root/scripts/build-packages.sh" arm64
  packages=("$debs"/*.deb)
else
  echo "target-root: the packages built before in build-deb/arm64/" \
    "(--build-packages builds them anew)"
fi
shopt -u nullglob

start=$SECONDS
cmake -S "$root" -B "$cross" -DCMAKE_BUILD_TYPE=Debug -DTRELIS_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" >/dev/null
cmake --build "$cross" -j2 --target tarpainterpreter trelis_scene_pluginmgr trelis-plugin-host \
  >"$cross/target-root-fixtures.log" || {
  tail -n 40 "$cross/target-root-fixtures.log" >&2
  exit 1
}
echo "target-root: stand-ins and plug-in host built in $((SECONDS - start)) s"

# --- The root -------------------------------------------------------------------------------------

# A root still mounted on (by hand, outside this script's namespace) is not removed.
if findmnt -rn -o TARGET | grep -qF -- "$target/"; then
  echo "target-root: something is mounted under $target; unmount it first" >&2
  exit 1
fi
rm -rf --one-file-system "$work"
# Closed to other users: the root holds set-user-ID programs and a world-writable /tmp.
# The host's apt therefore downloads as root rather than as _apt, and says so.
mkdir -m 0700 "$work"

start=$SECONDS
# The mirror may serve a snapshot whose Release files are past their Valid-Until date. dpkg needs
# no terminal in the root.
mmdebstrap --variant=apt --architectures=arm64 \
  --aptopt='Acquire::Check-Valid-Until "false"' --aptopt='Dpkg::Use-Pty "0"' \
  bookworm "$target" \
  "deb http://deb.debian.org/debian bookworm main" \
  "deb http://deb.debian.org/debian bookworm-updates main" \
  "deb http://deb.debian.org/debian-security bookworm-security main"
echo "target-root: root made in $((SECONDS - start)) s"

mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" || umount --lazy "${mounted[i]}" || true
  done
  mounted=()
}
trap unmount_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# mount_in_root DIR MOUNT-ARGUMENTS...: mounts on the root's DIR.
mount_in_root() {
  local dir=$target$1
  shift
  mount "$@" "$dir"
  mounted+=("$dir")
}
mount_in_root /proc -t proc proc
mount_in_root /run -t tmpfs -o mode=0755,nosuid,nodev tmpfs
mount_in_root /sys -t tmpfs -o mode=0755,nosuid,nodev,noexec tmpfs

# Runs a command in the root with a clean environment.
in_root() {
  chroot "$target" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    DEBIAN_FRONTEND=noninteractive "$@"
}

# --- Checks ---------------------------------------------------------------------------------------

passed=0
failed=0
# check WHAT COMMAND...: one check, passed when the command succeeds.
check() {
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "target-root: ok    $what"
  else
    failed=$((failed + 1))
    echo "target-root: FAIL  $what" >&2
  fi
}
# same EXPECTED ACTUAL
same() {
  [[ $2 == "$1" ]] || {
    printf '  expected: %q\n  got:      %q\n' "$1" "$2" >&2
    return 1
  }
}
# differ A B
differ() {
  [[ $2 != "$1" ]] || {
    printf '  both: %q\n' "$1" >&2
    return 1
  }
}
# json_true FILTER JSON-TEXT: the jq filter holds for the text.
json_true() {
  jq -e "$1" <<<"$2" >/dev/null || {
    echo "  got: $2" >&2
    return 1
  }
}
# The scene document's box module variable N.
scene_var='def var(n): .modules.boxctl.variables[] | select(.name == n) | .value.value;'

# run COMMAND...: runs it in the root; sets status, out and err.
run() {
  status=0
  in_root "$@" >"$work/out" 2>"$work/err" || status=$?
  out=$(<"$work/out")
  err=$(<"$work/err")
}
# What a stand-in journalled since the journals were last emptied.
journal() {
  cat "$target/etc/standin/$1.journal" 2>/dev/null || true
}
empty_journals() {
  : >"$target/etc/standin/interpreter.journal"
  : >"$target/etc/standin/pluginmgr.journal"
}

# --- What the operating system provides -----------------------------------------------------------

# The framework's interpreter library and the scene plug-in manager (the stand-ins, which journal
# their calls in /etc/standin/), the framework's base policy and its status file: active.
install -m 0644 "$cross/platform/interpreter/libtarpainterpreter.so.1" "$target$libdir/"
install -m 0644 "$cross/platform/pluginmgr/libtrelis_scene_pluginmgr.so.0" "$target$libdir/"
install -d -m 0755 "$target/etc/standin" "$target/etc/tarpa/policy" \
  "$target/sys/kernel/security/tarpa"
echo "the framework's base policy" >"$target/etc/tarpa/policy/qel_defender.policy"
printf 1 >"$target/sys/kernel/security/tarpa/status"
in_root ldconfig

# --- Installing -----------------------------------------------------------------------------------

start=$SECONDS
mkdir "$target/tmp/debs"
cp "${packages[@]}" "$target/tmp/debs/"
names=()
paths=()
for deb in "${packages[@]}"; do
  names+=("$(dpkg-deb -f "$deb" Package)")
  paths+=("/tmp/debs/${deb##*/}")
done
{
  in_root apt-get update -qq
  in_root apt-get install -y -qq --no-install-recommends "${paths[@]}"
} >"$work/install.log" 2>&1 || {
  tail -n 40 "$work/install.log" >&2
  echo "target-root: installing the packages failed (log: $work/install.log)" >&2
  exit 1
}
rm -r "$target/tmp/debs"
echo "target-root: ${names[*]} installed in $((SECONDS - start)) s"

start=$SECONDS
check "the root is arm64" same arm64 "$(in_root dpkg --print-architecture)"
installed=$(for name in "${names[@]}"; do
  in_root dpkg-query -W -f '${Status}\n' "$name"
done | sort -u)
check "every package is installed" same "install ok installed" "$installed"
run dpkg --audit
check "dpkg --audit finds nothing after the installation" same "0::" "$status:$out:$err"
check "the plug-in's dependency on GLib brought it in" \
  grep -qE '^libglib2\.0-0(:arm64)?$' <<<"$(in_root apt-mark showauto)"

# --- The program ----------------------------------------------------------------------------------

run trelis2-halvo-tool --version
check "--version names the project's version" same "0 trelis2-halvo-tool $version" "$status $out"

install -m 0644 "$fixtures/config.json" "$target$config"
run trelis2-halvo-tool config get --initialized
check "config get reads the config file" same "0 true" "$status $out"
# Standard error may hold the notice that the root has no system log daemon: config set logs the
# journal's record of the change, as merge and sync below do.
run trelis2-halvo-tool config set --box-enabled true
check "config set succeeds and prints nothing on standard output" same "0:" "$status:$out"
run trelis2-halvo-tool config get --box-enabled
check "config get reads back the value set" same "0 true" "$status $out"
check "config set changed box_enabled and kept the rest" json_true \
  '.version == 2 and .initialized == true and .sync_trelis_utils == false and
   .box_enabled == true' \
  "$(<"$target$config")"

install -d -m 0700 "$target/root/scene"
install -m 0644 "$fixtures/base.json" "$fixtures/vendor.json" "$target/root/scene/"
run trelis2-halvo-tool merge -v -b /root/scene/base.json -a /root/scene/vendor.json -o "$scene"
check "merge lays the vendor document over the base" \
  same "0 changed $scene
merge: merged 1 document over /root/scene/base.json into $scene" "$status $out"
check "the scene holds both documents' users and the vendor's box and priority" json_true \
  "$scene_var"'var("user_protect") == ["alice", "bob"] and .priority == 5 and
   var("box_list") == [{"username": "bob", "box": "docs", "hide": false}]' "$(<"$target$scene")"

run trelis2-halvo-tool check
check "check finds the merged scene sound" same "0::" "$status:$out:$err"
printf '{\n  "scene": "box",\n  "enabled": 1\n}\n' >"$target/root/scene/broken.json"
run trelis2-halvo-tool check /root/scene/broken.json
check "check names the line and column of a wrong value" same \
  '1:/root/scene/broken.json:3:14: invalid type: integer `1`, expected a boolean' "$status:$err"

empty_journals
run trelis2-halvo-tool sync -v all
check "sync all deploys the policy in full" \
  same "0 changed $policy
sync: deployed the policy in full" "$status $out"
check "sync all had the interpreter deploy" same deployPolicy "$(journal interpreter)"
check "sync all had the plug-in manager merge" \
  same "trelis2_scene_plugin_merge_policy qel_defender" "$(journal pluginmgr)"

run trelis2-halvo-tool status
check "status exits 0 when all is well" same 0 "$status"
check "status shows the policy text current" grep -qE '^policy text +current$' <<<"$out"
run trelis2-halvo-tool status --json
check "status --json: framework active, policy text current, plug-in manager present" json_true \
  '.framework == "active" and .policy_text == "current" and .plugin_manager_present == true and
   .protected_users == 2 and .hidden_boxes == 0 and .shown_boxes == 1' "$out"

# --- A program built against the installed development files --------------------------------------

read -ra flags <<<"$(PKG_CONFIG_SYSROOT_DIR="$target" \
  PKG_CONFIG_LIBDIR="$target$libdir/pkgconfig:$target/usr/share/pkgconfig" \
  pkg-config --cflags --libs trelis-scene-boxctl)"
check "pkg-config names the root's header directory and library" \
  same "-I$target/usr/include -L$target$libdir -ltrelis_scene_boxctl" "${flags[*]}"
# The link editor finds the library's own dependencies, the interpreter library included, in the
# root; the C library and start files are the cross compiler's (the root has no libc6-dev).
aarch64-linux-gnu-gcc -std=c11 -Wall -Wextra -Werror "$fixtures/box_client.c" \
  -o "$work/box-client" "${flags[@]}" -Wl,-rpath-link,"$target$libdir"
install -m 0755 "$work/box-client" "$target/usr/bin/tansel"

# The scene as an administrator left it: its owner, mode and an attribute must survive the edit.
# A second name keeps the old file, so that its inode number is not reused by the new one.
chown 0:4 "$target$scene"
chmod 0640 "$target$scene"
setfattr -n user.origin -v device-setup "$target$scene"
ln "$target$scene" "$target/root/scene/qel_boxctl.json.before"
inode=$(stat -c %i "$target$scene")
empty_journals
run /usr/bin/tansel hide alice work protect carol
check "a permitted C program hides a box and protects a user" \
  same $'0|hide alice work: 0\nprotect carol: 0' "$status|$out"
incremental=$'compileSectionPolicy sm sm_boxctl\ndeployPolicy'
check "both edits were deployed incrementally" \
  same "$incremental"$'\n'"$incremental" "$(journal interpreter)"
check "the scene lists the hidden box and the protected user" json_true \
  "$scene_var"'var("user_protect") == ["alice", "bob", "carol"] and
   (var("box_list") | index([{"username": "alice", "box": "work", "hide": true}]) != null)' \
  "$(<"$target$scene")"
check "the policy text hides the box" grep -qFx \
  'disallow * * "/home/alice/.box/work/*" dir {read, write, rename, rmdir, unlink} if ($boxctl)' \
  "$target$policy"
check "the policy text protects the user" \
  grep -qFx 'strlist user_protect = "alice", "bob", "carol"' "$target$policy"
check "the scene was replaced by a new file" differ "$inode" "$(stat -c %i "$target$scene")"
check "the replaced scene kept its owner, group and mode" \
  same "0:4 640" "$(stat -c '%u:%g %a' "$target$scene")"
check "the replaced scene kept its extended attribute" \
  same device-setup "$(getfattr --only-values -n user.origin "$target$scene" 2>/dev/null)"

install -m 0755 "$work/box-client" "$target/usr/local/bin/box-client"
before=$(sha256sum <"$target$scene")
run /usr/local/bin/box-client hide alice secret
check "the same program at a path that is not permitted gets -4 and changes nothing" \
  same "1|hide alice secret: -4|$before" "$status|$out|$(sha256sum <"$target$scene")"

# --- The plug-in ----------------------------------------------------------------------------------

install -m 0755 "$cross/tools/trelis-plugin-host" "$target/usr/bin/lindrow"
run /usr/bin/lindrow is_user_protected "{'param1': <'carol'>}" \
  "{'scene': <'sm'>, 'sync': <uint32 1>}"
check "the plug-in, loaded by the host, answers that carol is protected" \
  same "0 {'code': <0>, 'message': <'success'>, 'data': <true>}" "$status $out"

run trelis2-halvo-tool status --json
check "after the library's edits the program finds the policy text current" json_true \
  '.policy_text == "current" and .protected_users == 3 and .hidden_boxes == 1' "$out"

# --- Files and locks ------------------------------------------------------------------------------

check "no temporary file is left beside the scene, the policy text or the config" \
  same "" "$(find "$target/etc/trelis-scene" -name '.*.tmp*')"
check "the lock directory is root's and closed to others" \
  same "0:0 700 directory" "$(stat -c '%u:%g %a %F' "$target/run/trelis-scene")"
check "the lock files are root's and closed to others" \
  same $'0:0 600 config.lock\n0:0 600 scene.lock' \
  "$(cd "$target/run/trelis-scene" && stat -c '%u:%g %a %n' -- *)"
echo "target-root: the installed packages checked in $((SECONDS - start)) s"

# --- Purging --------------------------------------------------------------------------------------

start=$SECONDS
for name in "${names[@]}"; do in_root dpkg -L "$name"; done | sort -u >"$work/package-files"
kept=("$scene" "$policy" "$config")
sums=$(cd "$target" && sha256sum "${kept[@]#/}")
in_root apt-get purge -y -qq "${names[@]}" >"$work/purge.log" 2>&1 || {
  tail -n 40 "$work/purge.log" >&2
  echo "target-root: purging the packages failed (log: $work/purge.log)" >&2
  exit 1
}
run dpkg --audit
check "dpkg --audit finds nothing after the purge" same "0::" "$status:$out:$err"
remembered=$(for name in "${names[@]}"; do
  in_root dpkg-query -W -f '${db:Status-Abbrev}\n' "$name" 2>/dev/null || true
done)
check "dpkg remembers none of the packages" same "" "$(grep -v '^[pu]n' <<<"$remembered" || true)"
# A listed path may stay only as a directory that holds other files or belongs to another
# package.
left=()
while IFS= read -r path; do
  [[ $path != /. && ( -e $target$path || -L $target$path ) ]] || continue
  if [[ -d $target$path && ! -L $target$path ]]; then
    [[ -n $(ls -A "$target$path") ]] || in_root dpkg -S "$path" >/dev/null 2>&1 ||
      left+=("$path (empty directory)")
  else
    left+=("$path")
  fi
done <"$work/package-files"
check "the purge leaves no file of the packages ($(wc -l <"$work/package-files") paths listed)" \
  same "" "${left[*]}"
check "the purge keeps the administrator's scene, policy text and config" \
  same "$sums" "$(cd "$target" && sha256sum "${kept[@]#/}" 2>&1)"
echo "target-root: purged and checked in $((SECONDS - start)) s"

echo "target-root: took $((SECONDS - begin)) s in all"
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
