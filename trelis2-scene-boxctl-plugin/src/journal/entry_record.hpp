// The journal's record of one entry: one line of JSON, its keys those of the entry's field list
// (entry_fields.hpp), that ends with a check of its own bytes, so that a record cut short by a
// crash or a full disk, or bytes that are not a record, are recognised and never read as an
// entry:
//
//   {"seq":42,"time":"2026-12-14T03:07:01.123Z","who":{...},...,"check":"0123456789abcdef"}
//
// "check" is the first 8 bytes, in hexadecimal, of the SHA-256 of the line up to the comma in
// front of "check". Each line is a JSON object of its own (JSON Lines), readable with any JSON
// tool. docs/journal.md describes every key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "journal/entry.hpp"

namespace trelis {

// The most bytes of a record, its line break included.
inline constexpr std::size_t kMaxRecordBytes = std::size_t{16} << 10;

// The record of `entry`, its line break included, at most kMaxRecordBytes: where it would be
// longer, arguments are left out from the end (entry.what.arguments cut short,
// arguments_left_out counting them), and `entry` is changed to what the record holds. Every text
// of an entry is bounded (BoundedText), so that leaving out arguments always suffices. Texts are
// valid UTF-8 with control and layout characters escaped (\u escapes). Fails when nettle
// cannot be loaded.
[[nodiscard]] Result<std::string> entry_record(JournalEntry& entry);

// Whether `line` (without its line break) is a whole record: it ends with its check, and the
// check matches its bytes. A line that is not was cut short or damaged; one that is may still be
// of a kind this reader does not know. Fails when nettle cannot be loaded (never taken for "not
// whole", so that no writer cuts away a record for it).
[[nodiscard]] Result<bool> whole_record(std::string_view line);

// The entry of one record, `line` without its line break. Records written before a field was
// added are read with that field's default (a record of the first kind, which hashed the policy
// text, as compiled when it recorded a policy text after the change). Fails with a plain error
// when the line is not a whole record (its check is missing or does not match: cut short,
// damaged) or its JSON is not an entry.
[[nodiscard]] Result<JournalEntry> parse_entry_record(std::string_view line);

// The sequence number at the start of a record (`{"seq":N,`), even of one whose other fields
// this reader does not know; none when it does not start so.
std::optional<std::uint64_t> record_sequence(std::string_view line);

// The entry as `history --json` prints it: one JSON object of the record's fields without the
// writer's own (the file's stamp, the check), texts escaped as in the record.
std::string entry_json(const JournalEntry& entry);

}  // namespace trelis
