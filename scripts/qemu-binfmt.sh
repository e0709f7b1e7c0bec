#!/usr/bin/env bash
# Registers qemu-aarch64 with binfmt_misc, so that the kernel runs every AArch64 executable with
# qemu-user (qemu-user-static and binfmt-support, which install-cross-deps.sh installs), and
# checks the registration. Mounts binfmt_misc first where nothing has (a machine without
# systemd). The registration is the kernel's, for the whole machine, until reboot. Debian
# registers it with the flag F: the kernel opens the emulator once, at registration, so it also
# runs in other mount namespaces (the test sandboxes) and in a chroot that has no emulator.
# Run as root on an x86_64 Debian 12 machine; exits 1 when qemu-aarch64 is not registered with
# the flag F afterwards.
#
#   qemu-binfmt.sh
set -euo pipefail
fs=/proc/sys/fs/binfmt_misc
if [[ ! -e $fs/status ]]; then
  mount -t binfmt_misc binfmt_misc "$fs"
fi
if [[ ! -e $fs/qemu-aarch64 ]] || ! grep -qx enabled "$fs/qemu-aarch64"; then
  update-binfmts --enable qemu-aarch64
fi
if ! grep -qx enabled "$fs/qemu-aarch64" || ! grep -q '^flags: .*F' "$fs/qemu-aarch64"; then
  echo "qemu-binfmt: qemu-aarch64 is not registered with binfmt_misc (flag F):" >&2
  cat "$fs/qemu-aarch64" >&2 || true
  exit 1
fi
