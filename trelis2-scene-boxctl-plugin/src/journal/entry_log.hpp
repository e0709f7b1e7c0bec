// The journal's log: the file "entries" in its directory, one record a line (entry_record.hpp),
// appended one record at a time and made durable before the append returns. A crash or a full
// disk can leave only the last record cut short: readers ignore it, and the next writer cuts it
// away before it appends, so that every entry is whole or absent and the entries before it are
// never touched. A writer reads only the log's tail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "io/writer_lock.hpp"
#include "journal/entry.hpp"

namespace trelis {

inline constexpr const char* kEntriesFile = "entries";

// One line of the log, without its line break, and where it lies in the log.
struct LogLine {
  std::string_view text;
  std::uint64_t offset = 0;
  std::uint64_t end = 0;  // just after its line break
};

// The complete lines of `content` (the log from `offset` on), oldest first: what follows the last
// line break (a record cut short) is none.
std::vector<LogLine> log_lines(std::string_view content, std::uint64_t offset = 0);

// A whole record of the log, where it lies, and its entry when it was read (none for a record of a
// kind this reader does not know).
struct LoggedRecord {
  std::string text;  // without its line break
  std::uint64_t offset = 0;
  std::uint64_t end = 0;
  std::optional<JournalEntry> entry;
};

// The entry of `record`, read now when it was not yet; none for a record of an unknown kind.
std::optional<JournalEntry> entry_of(const LoggedRecord& record);

// The end of the log as its next writer finds it, read from the end only as far as it must: the
// last 32 KiB, and further back only while they hold no whole record (records are at most 16
// KiB; only records of an earlier kind were longer). Only the newest record's entry is read.
struct LogTail {
  std::uint64_t size = 0;  // the log's size
  std::uint64_t keep = 0;  // the bytes up to the end of the last whole record; the rest is cut
  std::vector<LoggedRecord> records;  // the whole records read, oldest first
  // The largest sequence number of the whole records read, those of unknown kinds included.
  std::optional<std::uint64_t> largest_sequence;
};

// Reads the tail of the log open at `fd` (`path` for messages). Fails with the I/O error, or
// when nettle cannot be loaded.
[[nodiscard]] Result<LogTail> read_log_tail(int fd, const std::string& path);

// Every whole record of the log, oldest first, and the damaged lines before the last whole record
// (skipped; bytes after it are a record cut short and do not count).
struct LogRecords {
  std::vector<LoggedRecord> records;
  std::size_t damaged = 0;
};

// The records of the whole log open at `fd` (`path` for messages): for its readers and for a
// compaction. Fails with the I/O error, or when nettle cannot be loaded.
[[nodiscard]] Result<LogRecords> read_log_records(int fd, const std::string& path);

// Writes `record` (entry_record) at `at` of the log open at `fd` (O_APPEND; `path` for messages),
// first cutting the log there (a record cut short after `at`, or the record a repeat is folded
// into), then makes it durable (fdatasync). On error, cuts the log back to `at` and writes
// `restore` there (the record that was folded into; best effort) and returns the I/O error.
[[nodiscard]] Status write_record_at(int fd, const std::string& path, std::uint64_t at,
                                     std::string_view record, std::string_view restore = {});

// Replaces the log in the journal's directory `directory` (`directory_path` for messages) with
// `lines` (records, without line breaks), atomically, through a private temporary file beside
// it; only the holder of the journal's lock (`held`). On error the old log is left whole.
[[nodiscard]] Status rewrite_log(const WriterLock& held, int directory,
                                 const std::string& directory_path,
                                 const std::vector<std::string_view>& lines);

}  // namespace trelis
