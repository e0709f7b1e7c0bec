#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing, the static analysers (scripts/analyse.sh)
# and the demo need. Run as root.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
  build-essential cmake ccache pkg-config util-linux binutils \
  rapidjson-dev libcli11-dev libdtl-dev libglib2.0-dev nettle-dev libaudit-dev libgtest-dev libgmock-dev \
  libbenchmark-dev clang-format rsyslog clang-16 libclang-rt-16-dev ansible-core \
  clang-tidy cppcheck shellcheck ansible-lint python3 man-db >/dev/null
