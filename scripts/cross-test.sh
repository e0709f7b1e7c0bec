#!/usr/bin/env bash
# Cross-builds the library, the plug-in, the program, the stand-ins and the tests for AArch64
# (cmake/aarch64-linux-gnu.cmake) into build-aarch64/ and runs the test suite, the sandbox tests
# included, as AArch64 programs under qemu-user. Run as root on an x86_64 Debian 12 machine.
#
#   cross-test.sh [ctest options...]   e.g. cross-test.sh -R boxes_test
#   cross-test.sh --build-only          builds and checks the deliverables, runs nothing
#
# Without options it runs every case but the long ones (label "long"): those run natively, plain
# and sanitized, in .ci/run; emulation multiplies their time tenfold and adds nothing they test.
# cross-test.sh -L long (or any selection) runs what it names.
#
# The test programs start further programs (the call tool, the program, /bin/sh), so the
# emulator is entered through binfmt_misc rather than by ctest: the kernel runs every AArch64
# executable with qemu-aarch64-static, and the emulated loader and libraries are the machine's
# arm64 multiarch ones (/lib/ld-linux-aarch64.so.1, /usr/lib/aarch64-linux-gnu). The emulator
# answers readlink of /proc/self/exe and /proc/<own pid>/exe with the emulated program's path,
# so the library's caller check sees the test program, not qemu.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build-aarch64"
build_only=0
if [[ ${1:-} == --build-only ]]; then
  build_only=1
  shift
fi
# shellcheck source=scripts/ccache-env.sh
source "$root/scripts/ccache-env.sh"

# Each deliverable that the project builds (the plug-in and the program once their targets
# exist) must be an AArch64 ELF object; the two libraries must carry their SONAMEs.
check_deliverable() {
  local name=$1 soname=$2 path
  path=$(find "$dir" -name "$name" \( -type f -o -type l \) -not -path '*/CMakeFiles/*' | head -n 1)
  [[ -n $path ]] || return 0
  if ! file -L "$path" | grep -q 'ELF 64-bit LSB .*ARM aarch64'; then
    echo "cross-test: $path is not an AArch64 ELF object: $(file -L "$path")" >&2
    exit 1
  fi
  if [[ -n $soname ]] && ! readelf -d "$path" | grep -q "(SONAME).*\[$soname\]"; then
    echo "cross-test: $path lacks the SONAME $soname" >&2
    exit 1
  fi
  echo "cross-test: ${path#"$dir"/}: AArch64${soname:+, SONAME $soname}"
}

bash "$root/scripts/install-cross-deps.sh"
bash "$root/scripts/qemu-binfmt.sh"

start=$SECONDS
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DTRELIS_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" >/dev/null
cmake --build "$dir" -j2
echo "cross-test: cross build took $((SECONDS - start)) s"

check_deliverable libtrelis_scene_boxctl.so.0 libtrelis_scene_boxctl.so.0
check_deliverable libtrelis_scene_boxctl_plugin.so.0 libtrelis_scene_boxctl_plugin.so.0
check_deliverable trelis2-halvo-tool ""
((build_only == 0)) || exit 0

start=$SECONDS
# Tests that put the program under an address-space limit skip themselves: the emulator's own
# memory (its translation buffer) would share the limit.
export TRELIS_TEST_UNDER_EMULATION=1
select=("$@")
((${#select[@]} > 0)) || select=(-LE long)
ctest --test-dir "$dir" --output-on-failure -j2 "${select[@]}"
echo "cross-test: emulated test run took $((SECONDS - start)) s"
