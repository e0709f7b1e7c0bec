// The user and box names a scene document may hold.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/names.hpp"

namespace trelis {
namespace {

// Each row pairs a name with the reason it must get, where none means the name is accepted.
TEST(Names, InvalidNameReasons) {
  struct Row {
    std::string name;
    std::optional<std::string> reason;
  };
  // Dots are refused only as exactly "." or "..". The 255-byte name passes and the 256-byte one
  // fails. Accented letters pass, while U+009B, a C1 control, fails. The NUL row is built with
  // length 3 so the NUL stays in the string.
  const std::vector<Row> rows = {
      {"alice", std::nullopt},
      {"alice.work-2_x", std::nullopt},
      {"...", std::nullopt},
      {".hidden", std::nullopt},
      {"ünïcode", std::nullopt},
      {std::string(255, 'u'), std::nullopt},
      {"", "it is empty"},
      {std::string(256, 'u'), "it is longer than 255 bytes"},
      {std::string(256, '/'), "it is longer than 255 bytes"},
      {".", "it names a directory itself"},
      {"..", "it names a directory itself"},
      {"../../etc", "it holds \"/\""},
      {"a/b", "it holds \"/\""},
      {"al\"ice", "it holds a double quote"},
      {"a\tb", "it holds a control character"},
      {"a\nb", "it holds a control character"},
      {std::string("a\0b", 3), "it holds a control character"},
      {"a\x7f", "it holds a control character"},
      {"a\u009b[2J", "it holds a control character"},  // CSI, a C1 control in UTF-8
      {"caf\u00e9", std::nullopt},
  };
  for (const Row& row : rows) {
    // Labels any failure with the row's name, since one test covers every row.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(invalid_name_reason(row.name), row.reason);
  }
}

}  // namespace
}  // namespace trelis
