#!/usr/bin/env bash
# Builds the Debian packages (debian/) for this machine's architecture and, with the cross
# toolchain, for arm64, and checks them: lintian (any error or warning fails) and the hardening
# of the three shipped binaries (check_hardening below). The native build runs the tests that
# need neither root nor the sandbox (dh_auto_test, ctest label "rootless"); the cross build cannot
# run its programs and is built with the nocheck profile. The packages and their .changes files
# land in build-deb/<arch>/. Run as root on an x86_64 Debian 12 machine.
#
#   build-packages.sh [ARCH...]   default: the machine's own architecture and arm64
#
# The build runs on a copy of the tracked and untracked (not ignored) files, so the work tree
# gets no obj-*/ or debian/<package>/ directories.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build-deb"
native=$(dpkg --print-architecture)
arches=("$@")
# shellcheck source=scripts/ccache-env.sh
source "$root/scripts/ccache-env.sh"
[[ ${#arches[@]} -gt 0 ]] || arches=("$native" arm64)

bash "$root/scripts/install-cross-deps.sh"

# check_hardening <arch> <packages folder>: the library, the plug-in and the program, unpacked
# from their packages, pass hardening-check (PIE, stack protector, _FORTIFY_SOURCE, full RELRO,
# BIND_NOW) and begin every exported function of the two libraries with the landing instruction
# of control-flow protection (endbr64 on amd64; bti or paciasp on arm64). hardening-check's own
# control-flow test reads the GNU property note, which no program or library linked on Debian 12
# carries: the C library's start files (crti.o, Scrt1.o) are built without control-flow
# protection, and the linker keeps the note only when every input has it.
check_hardening() {
  local arch=$1 debs=$2 tree landing objdump=objdump nm=nm binary entry function first
  tree=$(mktemp -d)
  for deb in "$debs"/libtrelis-scene-boxctl0_*.deb "$debs"/libtrelis-scene-boxctl-plugin0_*.deb \
    "$debs"/trelis2-halvo-tool_*.deb; do
    dpkg-deb -x "$deb" "$tree"
  done
  local libraries=("$tree"/usr/lib/*/libtrelis_scene_boxctl.so.0.* \
    "$tree"/usr/lib/*/libtrelis_scene_boxctl_plugin.so.0.*)
  # The plug-in's only calls that _FORTIFY_SOURCE covers are the memcpy and memmove of
  # std::string on heap blocks, whose size the compiler cannot know, so none can become a checked
  # call and hardening-check would call it unfortified; its compile flags are checked instead.
  if ! hardening-check --nocfprotection "${libraries[0]}" "$tree/usr/sbin/trelis2-halvo-tool" ||
    ! hardening-check --nocfprotection --nofortify "${libraries[1]}"; then
    echo "build-packages: the $arch binaries lack hardening (above)" >&2
    exit 1
  fi
  # Every compilation of the package build had the flags that hardening-check cannot see.
  local flags=(-D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection)
  case $arch in
    amd64) flags+=(-fcf-protection) ;;
    arm64) flags+=(-mbranch-protection=standard) ;;
  esac
  local compiles flag
  compiles=$(grep -E ' -c [^ ]+\.(c|cpp)$' "$debs/build.log")
  [[ -n $compiles ]] || { echo "build-packages: no compilation in the $arch log" >&2; exit 1; }
  for flag in "${flags[@]}"; do
    if grep -vF -e " $flag " <<<"$compiles" | grep -m1 .; then
      echo "build-packages: the $arch compilation above lacks $flag" >&2
      exit 1
    fi
  done
  echo "build-packages: $(wc -l <<<"$compiles") compilations ($arch) had ${flags[*]}"
  case $arch in
    amd64) landing='^endbr64' ;;
    arm64)
      landing='^(bti|paciasp|pacibsp)'
      objdump=aarch64-linux-gnu-objdump nm=aarch64-linux-gnu-nm
      ;;
    *) landing='' ;;
  esac
  if [[ -n $landing ]]; then
    for binary in "${libraries[@]}"; do
      entry=0
      while read -r address function; do
        first=$("$objdump" -d --no-show-raw-insn --start-address="0x$address" \
          --stop-address="$((0x$address + 16))" "$binary" |
          awk -F'\t' '/^ *[0-9a-f]+:/ {print $2; exit}')
        if ! [[ $first =~ $landing ]]; then
          echo "build-packages: $function of ${binary##*/} ($arch) begins with '$first'," \
            "not with the landing instruction of control-flow protection" >&2
          exit 1
        fi
        entry=$((entry + 1))
      done < <("$nm" -D --defined-only "$binary" | awk '$2 == "T" {print $1, $3}')
      ((entry > 0)) || { echo "build-packages: ${binary##*/} exports no function" >&2; exit 1; }
      echo "build-packages: ${binary##*/} ($arch): $entry exported functions begin with" \
        "a landing instruction"
    done
  fi
  rm -rf "$tree"
}

for arch in "${arches[@]}"; do
  rm -rf "${out:?}/$arch"
  mkdir -p "$out/$arch/src"
  git -C "$root" ls-files -z --cached --others --exclude-standard |
    (cd "$root" && tar --null -T - -cf -) | tar -xf - -C "$out/$arch/src"
  start=$SECONDS
  opts=(-b -us -uc -j2)
  if [[ $arch != "$native" ]]; then
    # Cross build: debhelper sets the cross compilers and pkg-config; CC names the compiler
    # for dpkg-architecture's check of the system type.
    opts+=(-a "$arch" "-Pcross,nocheck")
    export CC=aarch64-linux-gnu-gcc CXX=aarch64-linux-gnu-g++ DEB_BUILD_OPTIONS=nocheck
  fi
  (cd "$out/$arch/src" && dpkg-buildpackage "${opts[@]}") >"$out/$arch/build.log" 2>&1 || {
    tail -n 40 "$out/$arch/build.log" >&2
    echo "build-packages: the $arch build failed (log: $out/$arch/build.log)" >&2
    exit 1
  }
  unset CC CXX DEB_BUILD_OPTIONS
  echo "build-packages: $arch packages built in $((SECONDS - start)) s"
  if [[ $arch == "$native" ]]; then
    # The rootless tests ran in the package build: ctest's summary.
    grep -E '^[0-9]+% tests passed' "$out/$arch/build.log" || {
      echo "build-packages: the $arch build ran no tests (log: $out/$arch/build.log)" >&2
      exit 1
    }
  fi
  rm -rf "$out/$arch/src"
  lintian --fail-on error,warning --display-info "$out/$arch"/*.changes
  check_hardening "$arch" "$out/$arch"
  for deb in "$out/$arch"/*.deb; do
    # The stand-ins of platform/, the tests and the test tools must never be shipped.
    if dpkg-deb -c "$deb" | grep -E 'tarpainterpreter|pluginmgr|standin|_test|trelis-sandbox|boxctl-call|plugin-host'; then
      echo "build-packages: $(basename "$deb") ships a stand-in or a test" >&2
      exit 1
    fi
    echo "  $(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
  done
done
