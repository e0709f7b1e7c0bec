# How the project's libraries are made: the core's layers, narrow sets of its headers, and the
# versioned shared libraries.

# trelis_core_layer(<folder> [OBJECT] [LINKS <targets>...]): the library trelis_<folder> of one
# folder of the core's src/ (static, or an object library with OBJECT), linked with the layers
# below it that the folder includes (LINKS). Its sources are added by the folder's own
# CMakeLists.txt.
#
# A layer's include directory holds a link to its own folder alone, and a target sees the include
# directories of the layers it links, and of theirs: so "<folder>/<header>" is found only in the
# folder itself and in the layers below it, and an include that climbs (io/ including
# "sync/publish.hpp") fails to build with "No such file or directory".
function(trelis_core_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "OBJECT" "" "LINKS")
  set(type STATIC)
  if(arg_OBJECT)
    set(type OBJECT)
  endif()
  set(include_dir ${CMAKE_CURRENT_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${include_dir})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/src/${folder} ${include_dir}/${folder} SYMBOLIC)
  add_library(trelis_${folder} ${type})
  target_include_directories(trelis_${folder} PUBLIC ${include_dir})
  target_link_libraries(trelis_${folder} PUBLIC ${arg_LINKS})
endfunction()

# trelis_core_headers(<target> <header>...): an interface library that sees only the given
# headers of the core's src/ (each named as it is included, "<folder>/<header>"), for a program
# that uses a few of the core's header-only parts and none of the rest.
function(trelis_core_headers target)
  set(include_dir ${CMAKE_CURRENT_BINARY_DIR}/headers/${target})
  foreach(header ${ARGN})
    get_filename_component(folder ${include_dir}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/src/${header} ${include_dir}/${header} SYMBOLIC)
  endforeach()
  add_library(${target} INTERFACE)
  target_include_directories(${target} INTERFACE ${include_dir})
endfunction()

# trelis_versioned_library(<target> VERSION <version> SOVERSION <number> SOURCES <sources>...
#   [VERSION_SCRIPT <map>] [DEFAULT_VISIBILITY] [OUTPUT_NAME <name>] [OUTPUT_DIRECTORY <dir>]):
# a shared library with a version and a SONAME.
# - VERSION_SCRIPT: a shipped library. It exports only what the map names, every symbol it uses
#   is resolved when it is linked (--no-undefined), and it finds its dependencies only where the
#   system keeps them (no build RPATH).
# - DEFAULT_VISIBILITY: its C functions are all exported (the stand-ins of platform/).
# - OUTPUT_NAME and OUTPUT_DIRECTORY: another build of a library, under the same file name in a
#   directory of its own.
function(trelis_versioned_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "DEFAULT_VISIBILITY"
    "VERSION;SOVERSION;VERSION_SCRIPT;OUTPUT_NAME;OUTPUT_DIRECTORY" "SOURCES")
  add_library(${target} SHARED ${arg_SOURCES})
  set_target_properties(${target} PROPERTIES VERSION ${arg_VERSION} SOVERSION ${arg_SOVERSION})
  if(arg_VERSION_SCRIPT)
    set_target_properties(${target} PROPERTIES
      SKIP_BUILD_RPATH ON
      LINK_DEPENDS ${arg_VERSION_SCRIPT})
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${arg_VERSION_SCRIPT}
      -Wl,--no-undefined)
  endif()
  if(arg_DEFAULT_VISIBILITY)
    set_target_properties(${target} PROPERTIES C_VISIBILITY_PRESET default)
  endif()
  if(arg_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${arg_OUTPUT_NAME})
  endif()
  if(arg_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${arg_OUTPUT_DIRECTORY})
  endif()
endfunction()
