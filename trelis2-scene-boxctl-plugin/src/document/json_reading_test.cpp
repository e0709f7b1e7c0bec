#include "document/json_reading.hpp"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

namespace trelis::json_reading {
namespace {

// Hands the reader's events to a RapidJSON document, but closes each object with one member
// more than it holds: the document's stack then fails RapidJSON's own check of its size.
class MiscountingHandler : public rapidjson::Document {
 public:
  explicit MiscountingHandler(std::string_view text) : checks_(text) {}
  const Checks& checks() const { return checks_; }
  bool EndObject(rapidjson::SizeType members) {
    return rapidjson::Document::EndObject(members + 1);
  }

 private:
  Checks checks_;
};

// What a failed check of RapidJSON does: a reading failure that names the check and where the
// reading stopped, never an abort of the caller, except in the debug and fuzzing builds
// (TRELIS_JSON_CHECKS_ABORT), which stop there.
TEST(JsonReading, AFailedCheckOfRapidJsonIsAReadingFailure) {
  const std::string text = "{\"a\": 1}";
  auto read_miscounted = [&text] {
    BoundedStream stream(text.data(), text.size());
    MiscountingHandler handler(text);
    return read(text, stream, handler);
  };
#ifdef TRELIS_JSON_CHECKS_ABORT
  EXPECT_DEATH(static_cast<void>(read_miscounted()), "RapidJSON check failed: GetSize\\(\\) >= ");
#else
  Status result = read_miscounted();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().root().kind, ErrorElementKind::Json);
  EXPECT_EQ(result.error().joined(),
            "the JSON reader's own check failed: GetSize() >= count * sizeof(T) at line 1 "
            "column 8");
#endif
}

}  // namespace
}  // namespace trelis::json_reading
