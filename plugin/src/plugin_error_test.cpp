/*
 * Checks PluginError::message for every code from 0 to -20. Any other code, positive or negative,
 * must give "unknow error".
 */
#include "plugin_error.hpp"

#include <climits>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(PluginError, MessageOfEveryCode) {
  struct Row {
    int code;
    std::string message;
  };
  // -21 is the first code past the 21 messages. INT_MIN passes because message() checks the lower
  // bound before it negates the code.
  const Row rows[] = {
      {0, "success"},
      {-1, "invalid parameter"},
      {-2, "policy already exists"},
      {-3, "policy not exists"},
      {-4, "permission denied"},
      {-5, "not supper tarpa"},
      {-6, "readonly filesystem"},
      {-7, "open file failed"},
      {-8, "IO error"},
      {-9, "compile policy failed"},
      {-10, "sync policy failed"},
      {-11, "invalid dynamic data"},
      {-12, "invalid section data"},
      {-13, "compile init policy failed"},
      {-14, "invalid addon info data"},
      {-15, "dlopen lib failed"},
      {-16, "dlsymbol failed"},
      {-17, "merge policy failed"},
      {-18, "invalid scene"},
      {-19, "invalid sync"},
      {-20, "not support scene"},
      {-21, "unknow error"},
      {-100, "unknow error"},
      {1, "unknow error"},
      {INT_MIN, "unknow error"},
      {INT_MAX, "unknow error"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(PluginError{row.code}.message(), row.message);
  }
  // A default PluginError carries 0, the no-error code.
  EXPECT_EQ(PluginError{}.code, 0);
}

}  // namespace
