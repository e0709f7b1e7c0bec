# Sourced by the edit benchmarks: mount_ext4 IMAGE mounts the ext4 image IMAGE over
# /etc/trelis-scene through a free loop device, in the sandbox. Its /dev holds no loop devices:
# their nodes are made here. The loop device is let go at unmount.
# shellcheck shell=bash
mount_ext4() {
  [[ -e /dev/loop-control ]] || mknod -m 600 /dev/loop-control c 10 237
  mkdir -p /etc/trelis-scene
  local attempt device
  for attempt in 1 2 3 4 5; do
    device=$(losetup --find)
    [[ -e $device ]] || mknod -m 600 "$device" b 7 "${device#/dev/loop}"
    # Another user of the machine may take the device first: then try the next free one.
    if mount -t ext4 -o "loop=$device" "$1" /etc/trelis-scene; then
      return
    fi
    echo "mount_ext4: mounting on $device failed (attempt $attempt)" >&2
  done
  exit 1
}
