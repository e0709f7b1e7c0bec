# Cross build for AArch64 Linux (glibc) on a Debian machine of another architecture, with
# Debian's cross compiler (g++-aarch64-linux-gnu) and the arm64 multiarch development packages
# (dpkg --add-architecture arm64; libglib2.0-dev:arm64, nettle-dev:arm64, libaudit-dev:arm64,
# libgtest-dev:arm64, libgmock-dev:arm64).
# Headers, libraries and pkg-config files come from the machine's own multiarch directories:
# there is no separate sysroot.
#
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# The built programs run on the build machine under qemu-user through binfmt_misc
# (scripts/cross-test.sh registers it).

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(triplet aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
# The multiarch directory name: find_library and find_package search /usr/lib/aarch64-linux-gnu
# (never the build machine's x86_64-linux-gnu), and the project derives from it the system's
# library directory (TRELIS_SYSTEM_LIBDIR) and, for the prefix /usr, CMAKE_INSTALL_LIBDIR.
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})

# The cross pkg-config reads only the arm64 .pc files (/usr/lib/aarch64-linux-gnu/pkgconfig).
set(PKG_CONFIG_EXECUTABLE ${triplet}-pkg-config CACHE FILEPATH "pkg-config for ${triplet}")
