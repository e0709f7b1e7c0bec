// A text that the journal records from outside (a caller's argument, a command line's word, an
// executable's path, an error): at most kMaxTextBytes bytes of valid UTF-8, and, where that is
// not the whole text given, the given text's length and SHA-256, so that an entry stays small
// whatever it is given and still tells what it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "journal/sha256.hpp"

namespace trelis {

inline constexpr std::size_t kMaxTextBytes = 255;

struct BoundedText {
  // Where `text` is not the text given: cut at kMaxTextBytes (between two characters), or with
  // its invalid UTF-8 sequences replaced by U+FFFD.
  struct Cut {
    std::uint64_t bytes = 0;             // the given text's length
    std::optional<Sha256Digest> sha256;  // its SHA-256; none when nettle could not be loaded
    bool operator==(const Cut&) const = default;
  };

  std::string text;
  std::optional<Cut> cut;

  BoundedText() = default;
  // The bounded form of `given`.
  BoundedText(std::string_view given);  // NOLINT(google-explicit-constructor): a text is one
  BoundedText(const std::string& given) : BoundedText(std::string_view(given)) {}  // NOLINT
  BoundedText(const char* given) : BoundedText(std::string_view(given)) {}         // NOLINT

  // A text as a record holds it: `text` (bounded, should the record hold more) and, when the
  // record says so, the account of the text given.
  static BoundedText recorded(std::string_view text, std::optional<Cut> cut);

  bool operator==(const BoundedText&) const = default;
};

}  // namespace trelis
