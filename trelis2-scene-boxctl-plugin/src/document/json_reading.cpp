#include "document/json_reading.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <rapidjson/error/en.h>

namespace trelis::json_reading {
namespace {

bool is_high_surrogate(unsigned code) {
  return code >= 0xD800 && code <= 0xDBFF;
}
bool is_low_surrogate(unsigned code) {
  return code >= 0xDC00 && code <= 0xDFFF;
}

// The four hexadecimal digits at `at`, as RapidJSON read them before.
unsigned hex4(std::string_view text, std::size_t at) {
  unsigned value = 0;
  for (std::size_t i = at; i < at + 4 && i < text.size(); ++i) {
    char c = text[i];
    unsigned digit = c >= '0' && c <= '9'   ? unsigned(c - '0')
                     : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                     : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                            : 0;
    value = value * 16 + digit;
  }
  return value;
}

// The offset of the opening quote of the string that holds the byte before `inside`: the first
// quote, going back, that no backslash escapes.
std::size_t opening_quote(std::string_view text, std::size_t inside) {
  for (std::size_t at = inside; at-- > 0;) {
    if (text[at] != '"') continue;
    std::size_t backslashes = 0;
    while (backslashes < at && text[at - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return at;
  }
  return 0;
}

// The offset of the first escape in the raw string text [from, to) that names no Unicode scalar
// value: a low surrogate without a high one before it, or a high one without a low one after it.
std::optional<std::size_t> first_invalid_escape(std::string_view text, std::size_t from,
                                                std::size_t to) {
  std::optional<std::size_t> waiting_high;
  for (std::size_t at = from; at < to;) {
    const bool unicode = text[at] == '\\' && at + 1 < to && text[at + 1] == 'u';
    if (!unicode) {
      if (waiting_high) return waiting_high;
      at += text[at] == '\\' ? 2 : 1;
      continue;
    }
    unsigned code = hex4(text, at + 2);
    if (is_low_surrogate(code)) {
      if (!waiting_high) return at;
      waiting_high.reset();
    } else if (waiting_high) {
      return waiting_high;
    } else if (is_high_surrogate(code)) {
      waiting_high = at;
    }
    at += 6;
  }
  return waiting_high;
}

// Whether UTF-8 `text` holds the encoding of a surrogate (0xED 0xA0..0xBF ...), which only an
// escape can have put there: the validating reader refuses one written as bytes.
bool holds_surrogate(std::string_view text) {
  for (std::size_t at = text.find('\xED'); at != std::string_view::npos;
       at = text.find('\xED', at + 1)) {
    if (at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) >= 0xA0) return true;
  }
  return false;
}

std::string message_of(rapidjson::ParseErrorCode code) {
  return rapidjson::GetParseError_En(code);
}

}  // namespace

void json_library_check_failed(const char* condition) {
#ifdef TRELIS_JSON_CHECKS_ABORT
  std::fprintf(stderr, "RapidJSON check failed: %s\n", condition);
  std::abort();
#else
  throw JsonLibraryFault(condition);
#endif
}

Error library_fault(std::string_view text, const JsonLibraryFault& fault, std::size_t consumed) {
  return reading_error(std::string("the JSON reader's own check failed: ") + fault.what(), text,
                       consumed + 1);
}

void* Allocator::Malloc(std::size_t size) {
  if (size == 0) return nullptr;
  void* memory = std::malloc(size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void* Allocator::Realloc(void* original, std::size_t /*original_size*/, std::size_t new_size) {
  if (new_size == 0) {
    std::free(original);
    return nullptr;
  }
  void* memory = std::realloc(original, new_size);
  if (memory == nullptr) throw std::bad_alloc();  // `original` stays valid, and its owner frees it
  return memory;
}

void Allocator::Free(void* pointer) noexcept {
  std::free(pointer);
}

bool Checks::enter() {
  if (depth_ >= kMaxJsonDepth) return stop("recursion limit exceeded");
  ++depth_;
  return true;
}

bool Checks::check_string(std::string_view decoded, std::size_t consumed) {
  if (!holds_surrogate(decoded)) return true;
  // The string's closing quote is the last byte read.
  std::size_t closing = consumed - 1;
  std::size_t opening = opening_quote(text_, closing);
  std::size_t escape = first_invalid_escape(text_, opening + 1, closing).value_or(opening);
  return stop(message_of(rapidjson::kParseErrorStringUnicodeSurrogateInvalid), escape + 1);
}

bool Checks::stop(std::string message, std::optional<std::size_t> consumed) {
  stopped_ = Stop{std::move(message), consumed};
  return false;
}

Status outcome(std::string_view text, const rapidjson::ParseResult& result, std::size_t consumed,
               const Checks& checks) {
  // RapidJSON reports the offset of the offending byte; the position points at it.
  if (const auto& stop = checks.stopped()) {
    return std::unexpected(
        reading_error(stop->message, text, stop->consumed.value_or(result.Offset() + 1)));
  }
  if (result.IsError()) {
    std::size_t offset = result.Offset();
    if (result.Code() == rapidjson::kParseErrorStringUnicodeSurrogateInvalid) {
      // An earlier escape of the same string may already name no scalar value.
      offset = first_invalid_escape(text, opening_quote(text, offset) + 1, offset).value_or(offset);
    }
    return std::unexpected(reading_error(message_of(result.Code()), text, offset + 1));
  }
  // The stream reads a NUL byte as its end; one is never valid JSON.
  if (consumed != text.size()) {
    return std::unexpected(reading_error(message_of(rapidjson::kParseErrorDocumentRootNotSingular),
                                         text, consumed + 1));
  }
  return {};
}

}  // namespace trelis::json_reading
