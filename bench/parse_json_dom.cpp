// parse-json-dom: the baseline of load-scene. Reads the file at PATH as the library does (the
// same read_file, with the same padding) and parses it into a RapidJSON DOM with the flags of the
// library's reader (iterative, validating UTF-8), then exits.
//
//   parse-json-dom PATH
//
// Exit status 0 when the text parsed, 1 otherwise, 2 for a usage error.
#include <cstdio>

#include "document/json_assert.hpp"  // RapidJSON's checks as the library makes them

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "document/json_format.hpp"
#include "io/file_io.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: parse-json-dom PATH\n");
    return 2;
  }
  auto bytes = trelis::read_file(argv[1], trelis::kJsonPadding);
  if (!bytes) {
    std::fprintf(stderr, "parse-json-dom: %s\n", bytes.error().joined().c_str());
    return 1;
  }
  constexpr unsigned kFlags =
      rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;
  rapidjson::Document document;
  document.Parse<kFlags>(bytes->data(), bytes->size() - trelis::kJsonPadding);
  if (document.HasParseError()) {
    std::fprintf(stderr, "parse-json-dom: %s at %zu\n",
                 rapidjson::GetParseError_En(document.GetParseError()), document.GetErrorOffset());
    return 1;
  }
  return 0;
}
