# trelis_add_unit_test(<name> <sources>...): a GoogleTest binary, run by ctest as one test with
# the label "rootless": it needs neither root nor the sandbox, so the package build runs it too
# (`ctest -L rootless`). The caller links it with the libraries it tests.
function(trelis_add_unit_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
  # The unit tests' own helpers (support/).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS rootless)
endfunction()
