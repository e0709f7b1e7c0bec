#!/usr/bin/env bash
# Installs what the AArch64 cross build and its emulated test run need on an x86_64 Debian 12
# machine: the cross compiler, the arm64 multiarch libraries (development files and the run-time
# loader and libraries that qemu-user uses), qemu-user-static with binfmt-support, and the tools
# that build and check the Debian packages (devscripts: hardening-check). Run as root.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  dpkg --add-architecture arm64
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
  build-essential cmake ccache pkg-config binutils file util-linux \
  g++-aarch64-linux-gnu qemu-user-static binfmt-support \
  rapidjson-dev libcli11-dev libdtl-dev \
  libc6:arm64 libstdc++6:arm64 libgcc-s1:arm64 \
  libglib2.0-dev:arm64 nettle-dev:arm64 libaudit-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64 \
  debhelper dpkg-dev fakeroot lintian devscripts man-db ansible-core >/dev/null
