#!/usr/bin/env bash
# Installs the project into a temporary prefix and builds a C99 and a C++ program against the
# installed header and pkg-config file, warnings as errors, as an application developer would.
# The library needs the framework's interpreter library, which a build machine may not have:
# the C program links as the development package documents (-Wl,--allow-shlib-undefined), the
# C++ program finds the build's stand-in (-Wl,-rpath-link).
#   installed_header_test.sh <build directory> <source directory> <stand-in library directory>
#                            <C compiler> <C++ compiler>
set -euo pipefail
build=$1
source=$2
standin=$3
cc=$4
cxx=$5
prefix=$(mktemp -d /tmp/trelis-installed-header.XXXXXX)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
for page in trelis_scene_boxctl trelis_scene_box_set_attr trelis_scene_box_describe_result; do
  [[ -f $prefix/share/man/man3/$page.3 ]] || {
    echo "the manual page $page(3) is not installed" >&2
    exit 1
  }
done
pc=$(find "$prefix" -name trelis-scene-boxctl.pc)
export PKG_CONFIG_PATH=${pc%/*}
flags=$(pkg-config --define-variable=prefix="$prefix" --cflags --libs trelis-scene-boxctl)

# shellcheck disable=SC2086 # the flags are separate words
"$cc" -std=c99 -Wall -Wextra -pedantic -Werror "$source/program.c" -o "$prefix/program-c" \
  $flags -Wl,--allow-shlib-undefined
# shellcheck disable=SC2086
"$cxx" -std=c++17 -Wall -Wextra -pedantic -Werror "$source/program.cpp" -o "$prefix/program-cxx" \
  $flags -Wl,-rpath-link,"$standin"

for program in program-c program-cxx; do
  readelf -d "$prefix/$program" | grep -q 'NEEDED.*\[libtrelis_scene_boxctl.so.0\]' || {
    echo "$program does not load libtrelis_scene_boxctl.so.0" >&2
    exit 1
  }
done
echo "installed header: C99 and C++ programs built against $prefix"
