// The journal's log: the file "entries" in its directory, one record a line (entry_record.hpp),
// appended one record at a time and made durable before the append returns. A crash or a full
// disk can leave only the last record cut short: readers ignore it, and the next writer cuts it
// away before it appends, so that every entry is whole or absent and the entries before it are
// never touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "journal/entry.hpp"

namespace trelis {

inline constexpr const char* kEntriesFile = "entries";

// One line of the log, without its line break, and the offset just after its line break.
struct LogLine {
  std::string_view text;
  std::uint64_t end = 0;
};

// The complete lines of the log's content, oldest first: what follows the last line break (a
// record cut short) is none.
std::vector<LogLine> log_lines(std::string_view content);

// The log as its next writer finds it.
struct LogTail {
  std::uint64_t keep = 0;   // the bytes up to the end of the last whole record; the rest is cut
  std::size_t records = 0;  // the whole records up to there
  std::optional<JournalEntry> newest;  // the newest entry that could be read
};

// Finds the tail of the log's content from its end. Fails only when libcrypto fails.
[[nodiscard]] Result<LogTail> log_tail(std::string_view content);

// The entries of the log's content as its readers see them.
struct LogEntries {
  std::vector<JournalEntry> newest_first;  // by sequence number
  // Lines before the last whole record that could not be read (damaged, or of a later kind):
  // skipped. Bytes after it are a record cut short and do not count.
  std::size_t damaged = 0;
};

[[nodiscard]] Result<LogEntries> log_entries(std::string_view content);

// The newest entry of the log that recorded a stamp of the scene document (`scene`) or of the
// policy text, with it; none when there is none. Reads from the end and stops there.
[[nodiscard]] Result<std::optional<JournalEntry>> newest_entry_with_stamp(std::string_view content,
                                                                          bool scene);

// Appends `record` (entry_record) to the log open at `fd` (O_APPEND; `path` for messages), first
// cutting the log to `keep` bytes when it is longer (a record cut short), then makes it durable
// (fdatasync). On error, cuts the log back to `keep` (best effort) and returns the I/O error.
[[nodiscard]] Status append_record(int fd, const std::string& path, std::uint64_t keep,
                                   std::string_view record);

// Replaces the log in the directory `directory` (`directory_path` for messages) with `lines`
// (records, without line breaks), atomically: written to a temporary file ".entries.tmp..."
// (0600) beside it, made durable, renamed over it, the directory flushed. On error the old log is
// left whole and the temporary file removed.
[[nodiscard]] Status rewrite_log(int directory, const std::string& directory_path,
                                 const std::vector<std::string_view>& lines);

}  // namespace trelis
