#!/usr/bin/env bash
# Builds the Debian packages (debian/) for this machine's architecture and, with the cross
# toolchain, for arm64, and checks them with lintian (any error fails). The native build runs the
# tests that need neither root nor the sandbox (dh_auto_test, ctest label "rootless"); the cross
# build cannot run its programs and is built with the nocheck profile. The packages and their
# .changes files land in build-deb/<arch>/. Run as root on an x86_64 Debian 12 machine.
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
[[ ${#arches[@]} -gt 0 ]] || arches=("$native" arm64)

bash "$root/scripts/install-cross-deps.sh"

for arch in "${arches[@]}"; do
  rm -rf "$out/$arch"
  mkdir -p "$out/$arch/src"
  git -C "$root" ls-files -z --cached --others --exclude-standard |
    (cd "$root" && tar --null -T - -cf -) | tar -xf - -C "$out/$arch/src"
  start=$SECONDS
  opts=(-b -us -uc -j2)
  if [[ $arch != "$native" ]]; then
    # Cross build: debhelper sets the cross compilers and pkg-config; CC names the compiler
    # for dpkg-architecture's check of the system type.
    opts+=(-a "$arch" -Pcross,nocheck)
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
  lintian --fail-on error --display-info "$out/$arch"/*.changes
  for deb in "$out/$arch"/*.deb; do
    # The stand-ins of platform/, the tests and the test tools must never be shipped.
    if dpkg-deb -c "$deb" | grep -E 'tarpainterpreter|pluginmgr|standin|_test|trelis-sandbox|boxctl-call|plugin-host'; then
      echo "build-packages: $(basename "$deb") ships a stand-in or a test" >&2
      exit 1
    fi
    echo "  $(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
  done
done
