#!/usr/bin/env bash
# Configures and builds into the given directory: build.sh <dir> [cmake options...]
set -euo pipefail
dir=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/ccache-env.sh
source "$root/scripts/ccache-env.sh"
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DTRELIS_WERROR=ON "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
