# The GoogleTest header, compiled once for every test program: parsing it costs about a second of
# a core in each test file, more than most of them cost besides. The one precompiled header lives
# in trelis_test_headers, a program of the same compile options as the test programs (GCC takes a
# precompiled header only where -fpie and the like are the same), which every test program
# reuses (trelis_reuse_test_headers). A test program's own compile definitions may differ: the
# header uses none of them.
add_executable(trelis_test_headers EXCLUDE_FROM_ALL
  ${PROJECT_SOURCE_DIR}/tests/support/test_headers.cpp)
target_link_libraries(trelis_test_headers PRIVATE GTest::gtest GTest::gtest_main)
target_precompile_headers(trelis_test_headers PRIVATE <gtest/gtest.h>)

# trelis_reuse_test_headers(<target>): the test program <target> compiles its files with the
# precompiled GoogleTest header.
function(trelis_reuse_test_headers name)
  target_precompile_headers(${name} REUSE_FROM trelis_test_headers)
endfunction()

# trelis_add_unit_test(<name> <sources>...): a GoogleTest binary, run by ctest as one test with
# the label "rootless": it needs neither root nor the sandbox, so the package build runs it too
# (`ctest -L rootless`). The caller links it with the libraries it tests.
function(trelis_add_unit_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
  trelis_reuse_test_headers(${name})
  # The unit tests' own helpers (support/).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS rootless)
endfunction()
