// Strict reading of JSON text with RapidJSON, shared by every reader of the system's JSON files
// (the scene document, the same document as a generic value, the program's configuration file):
// the iterative, validating parse; nesting limited to kMaxJsonDepth; escapes that name no Unicode
// scalar value refused (RapidJSON lets a lone low surrogate through); nothing but whitespace
// after the document (a NUL byte included); an allocation failure reported as an error instead of
// handing RapidJSON a null pointer; a failed check of RapidJSON's own (json_assert.hpp) reported as
// an error instead of aborting. Every error is a JSON error whose text ends with its line and
// column. Only the reader files include this header.
#pragma once

#include <cstddef>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "document/json_assert.hpp"  // before RapidJSON's headers

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "document/json_format.hpp"
#include "error/error.hpp"

namespace trelis::json_reading {

// RapidJSON's CrtAllocator, except that a failed allocation throws std::bad_alloc.
class Allocator {
 public:
  static const bool kNeedFree = true;
  void* Malloc(std::size_t size);
  void* Realloc(void* original, std::size_t original_size, std::size_t new_size);
  static void Free(void* pointer) noexcept;
};

// The streams the readers read from. They are RapidJSON's, without its local-copy optimisation
// (its StreamTraits are specialised for the base classes only), so that Tell() during a handler
// call counts the bytes read so far.
// Text followed by a NUL and kJsonPadding - 1 more bytes that the UTF-8 check may look at.
struct PaddedStream : rapidjson::StringStream {
  using rapidjson::StringStream::StringStream;
};
// Text of a given length; a NUL inside reads as its end.
struct BoundedStream : rapidjson::MemoryStream {
  using rapidjson::MemoryStream::MemoryStream;
};

using Reader = rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, Allocator>;

inline constexpr unsigned kFlags =
    rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;

// The checks a handler makes on what the reader hands it, and why it stopped the reading. A
// handler returns what these return.
class Checks {
 public:
  explicit Checks(std::string_view text) : text_(text) {}

  // At an opening bracket: false beyond kMaxJsonDepth levels of arrays and objects.
  bool enter();
  void leave() { --depth_; }

  // At a string or a key, `decoded`, read up to `consumed` bytes of the text: false when one of
  // its escapes names a surrogate with no partner, the error pointing at that escape.
  bool check_string(std::string_view decoded, std::size_t consumed);

  // Stops the reading with `message`, pointing at the byte being read, or after the first
  // `consumed` bytes when given.
  bool stop(std::string message, std::optional<std::size_t> consumed = std::nullopt);

  struct Stop {
    std::string message;
    std::optional<std::size_t> consumed;
  };
  const std::optional<Stop>& stopped() const { return stopped_; }

 private:
  std::string_view text_;
  std::size_t depth_ = 0;
  std::optional<Stop> stopped_;
};

// The outcome of a reading that ended with `result` after `consumed` bytes of `text`.
[[nodiscard]] Status outcome(std::string_view text, const rapidjson::ParseResult& result,
                             std::size_t consumed, const Checks& checks);

// The JSON error of a failed check of RapidJSON (`fault`) after `consumed` bytes of `text`.
[[nodiscard]] Error library_fault(std::string_view text, const JsonLibraryFault& fault,
                                  std::size_t consumed);

// Reads exactly one JSON value of `text` from `stream` into `handler`, whose checks() are made on
// what it is handed. Fails with the JSON error of the first problem (a failed check of
// RapidJSON's own included), or with the I/O error ENOMEM when memory runs out.
template <class Stream, class Handler>
[[nodiscard]] Status read(std::string_view text, Stream& stream, Handler& handler) {
  rapidjson::ParseResult result;
  try {
    Reader reader;
    result = reader.Parse<kFlags>(stream, handler);
  } catch (const std::bad_alloc&) {
    return std::unexpected(Error::io(ENOMEM, "operator new", {}));  // no path: memory
  } catch (const JsonLibraryFault& fault) {
    return std::unexpected(library_fault(text, fault, stream.Tell()));
  }
  return outcome(text, result, stream.Tell(), handler.checks());
}

}  // namespace trelis::json_reading
