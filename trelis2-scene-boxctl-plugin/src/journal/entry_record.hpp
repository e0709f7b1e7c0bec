// The journal's record of one entry: one line of JSON that ends with a check of its own bytes,
// so that a record cut short by a crash or a full disk, or bytes that are not a record, are
// recognised and never read as an entry:
//
//   {"seq":42,"time":"2026-12-14T03:07:01.123Z","who":{...},...,"check":"0123456789abcdef"}
//
// "check" is the first 8 bytes, in hexadecimal, of the SHA-256 of the line up to the comma in
// front of "check". Each line is a JSON object of its own (JSON Lines), readable with any JSON
// tool.
#pragma once

#include <string>
#include <string_view>

#include "error/error.hpp"
#include "journal/entry.hpp"

namespace trelis {

// The record of `entry`, its line break included. Its texts from outside (the executable's path,
// the operation's words, the error) are written as valid UTF-8 (each invalid sequence as
// U+FFFD). Fails when libcrypto fails.
[[nodiscard]] Result<std::string> entry_record(const JournalEntry& entry);

// Whether `line` (without its line break) is a whole record: it ends with its check, and the check
// matches its bytes. A line that is not was cut short or damaged; one that is may still be of a
// kind this reader does not know. Fails when libcrypto fails (never taken for "not whole", so that
// no writer cuts away a record for it).
[[nodiscard]] Result<bool> whole_record(std::string_view line);

// The entry of one record, `line` without its line break. Fails with a plain error when the line
// is not a whole record (its check is missing or does not match: cut short, damaged) or its JSON
// is not an entry.
[[nodiscard]] Result<JournalEntry> parse_entry_record(std::string_view line);

}  // namespace trelis
