#!/usr/bin/env bash
# Installs what the demo needs, builds, and runs the walk-through in a fresh sandbox: a private
# mount namespace in which every fixed path of the system is a throw-away copy. Run as root.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$build" >/dev/null
log=$(mktemp /tmp/trelis-demo-syslog.XXXXXX)
trap 'rm -f "$log"' EXIT
"$build/tools/trelis-sandbox" --framework-status 1 --syslog "$log" -- \
  bash "$root/scripts/demo-walkthrough.sh" "$log" "$build"
