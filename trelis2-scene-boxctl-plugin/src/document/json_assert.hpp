// Where RapidJSON's own checks go. RapidJSON checks what it assumes with RAPIDJSON_ASSERT, by
// default assert(), which would abort the program that the library lives in. Here a failed
// check throws JsonLibraryFault, which the readers (json_reading::read) report as a reading
// failure and the writers' callers as any other failure. A debug or fuzzing build
// (TRELIS_JSON_CHECKS_ABORT) aborts there instead, so that a test or the fuzzer stops at the
// input that broke the check.
//
// Every file that includes a RapidJSON header includes this one first.
#pragma once

#ifdef RAPIDJSON_RAPIDJSON_H_
#error "document/json_assert.hpp must come before every RapidJSON header"
#endif

#include <stdexcept>

namespace trelis::json_reading {

// A check of RapidJSON that failed; what() names its condition.
class JsonLibraryFault : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Throws JsonLibraryFault for `condition`, or aborts in a build with TRELIS_JSON_CHECKS_ABORT.
[[noreturn]] void json_library_check_failed(const char* condition);

}  // namespace trelis::json_reading

#define RAPIDJSON_ASSERT(condition)   \
  ((condition) ? static_cast<void>(0) \
               : ::trelis::json_reading::json_library_check_failed(#condition))
