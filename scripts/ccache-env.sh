# Sourced by the build scripts (scripts/build.sh, cross-test.sh, fuzz.sh, build-packages.sh,
# target-root-test.sh, bench/run.sh) with `root` set to the work tree: every compilation that
# CMake configures from here on goes through ccache (Debian's, installed by install-deps.sh),
# one cache for every build of the machine. A build reuses what any earlier build compiled with
# the same compiler, flags and sources, in whatever directory its tree lies: paths under the
# tree are hashed relative to it (base_dir), and the current directory is left out of the hash
# (every build of the project maps its directories away with -ffile-prefix-map, and the
# sanitized and fuzzing builds are for tests only), and the test programs' files, compiled with
# a precompiled header (cmake/TrelisTesting.cmake), are cached too: the header is hashed as any
# other, whatever its time stamps. `ccache -s` shows how often it hit. Without ccache, nothing
# changes.
# shellcheck shell=bash
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  # The cache of the user who builds, also where a package build changes HOME.
  export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}
  export CCACHE_BASEDIR=${root:?} CCACHE_NOHASHDIR=true
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
fi
