# The hardening every build of the project gets unless TRELIS_HARDENING is off (the Debian
# package build turns it off and takes the same flags from dpkg-buildflags and debian/rules):
#
# - the stack protector (-fstack-protector-strong) and stack clash protection;
# - the control-flow protection of the target architecture: -fcf-protection (indirect branch
#   tracking and the shadow stack) on x86, -mbranch-protection=standard (branch target
#   identification and return address signing) on AArch64;
# - _FORTIFY_SOURCE=2, only where the build optimises (it needs -O, and an unoptimised build
#   with -Werror would fail on glibc's warning), and only where the flags do not define it;
# - full RELRO and immediate binding (-z relro -z now), and position-independent executables;
# - -ffile-prefix-map for the source and the build directory, so that no path of the machine
#   that built it ends up in the output (file names in the debug information and in
#   assertion messages read ./path/in/the/tree).
#
# The sanitizer and fuzzing builds (TRELIS_SANITIZE, TRELIS_BUILD_FUZZERS) leave all of it out:
# AddressSanitizer checks the stack itself, its interceptors do not see _FORTIFY_SOURCE's checked
# functions, and with the stack protector and stack clash protection the frames of a thread
# that a caller cancels are laid out so that AddressSanitizer's clean-up at the thread's end
# trips over their stale poison (a false stack-buffer-underflow in caller_threads_test).

option(TRELIS_HARDENING "Build with the stack protector, _FORTIFY_SOURCE, full RELRO, BIND_NOW, \
stack clash and control-flow protection" ON)

# A single-configuration build without a build type is an optimised one with debug information,
# as users who build and `cmake --install` expect (Debian's package build names its own, None).
get_property(trelis_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(NOT trelis_multi_config AND NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING
    "Build type: Debug, Release, RelWithDebInfo, MinSizeRel or None" FORCE)
endif()

if(NOT TRELIS_HARDENING OR TRELIS_SANITIZE OR TRELIS_BUILD_FUZZERS)
  return()
endif()

add_compile_options(-fstack-protector-strong -fstack-clash-protection)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
  add_compile_options(-fcf-protection)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  add_compile_options(-mbranch-protection=standard)
endif()

add_link_options(LINKER:-z,relro LINKER:-z,now)
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)

# The prefix maps: the build directory may sit inside the source directory, so its map comes
# last (GCC applies the last map that matches).
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
  -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)

# _FORTIFY_SOURCE: where the flags of this build type optimise and define none of their own.
string(TOUPPER "${CMAKE_BUILD_TYPE}" trelis_build_type)
set(trelis_flags "${CMAKE_C_FLAGS} ${CMAKE_C_FLAGS_${trelis_build_type}} ${CMAKE_CXX_FLAGS} \
${CMAKE_CXX_FLAGS_${trelis_build_type}}")
if(trelis_flags MATCHES "(^| )-O([1-9sz]|g|fast)?( |$)"
   AND NOT trelis_flags MATCHES "_FORTIFY_SOURCE")
  add_compile_definitions(_FORTIFY_SOURCE=2)
endif()
