#include "lib/result_code.hpp"

#include <gtest/gtest.h>

namespace trelis {
namespace {

TEST(ResultCodeTest, SuccessNeedsNoLog) {
  EXPECT_EQ(result_code(Status{}), 0);
  EXPECT_EQ(result_code(Result<std::int32_t>{2}), 2);
  EXPECT_EQ(result_code(Result<bool>{true}), 1);
  EXPECT_EQ(result_code(Result<bool>{false}), 0);
}

}  // namespace
}  // namespace trelis
