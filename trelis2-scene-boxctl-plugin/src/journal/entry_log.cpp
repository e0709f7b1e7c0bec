/*
 * Reads and writes the journal's log through a file descriptor, leaving the record format and its
 * check to entry_record. log_lines splits raw bytes into complete lines with their offsets, and
 * whole_records keeps only the lines whose check matches. read_log_tail scans backwards from the
 * end, while read_log_records scans the whole file. A writer reads the tail first, then passes its
 * keep offset to write_record_at, which cuts the file there before it appends; rewrite_log swaps
 * in a new file while the writer lock is held.
 */
#include "journal/entry_log.hpp"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/file_io.hpp"
#include "io/temporary_file.hpp"
#include "journal/entry_record.hpp"

namespace trelis {
namespace {

// What a writer reads of the log's end at first: room for a record cut short and a whole one.
constexpr std::uint64_t kTailBytes = std::uint64_t{32} << 10;

// The whole records of `lines` up to the last one (their entries read when `read`), and how many
// lines before it are damaged.
Result<LogRecords> whole_records(const std::vector<LogLine>& lines, bool read = true) {
  LogRecords found;
  std::size_t unread = 0;  // lines since the last whole record
  for (const LogLine& line : lines) {
    auto whole = whole_record(line.text);
    if (!whole) return std::unexpected(std::move(whole.error()));
    if (!*whole) {
      ++unread;
      continue;
    }
    // Damaged lines count only once a whole record follows them; lines after the last whole record
    // belong to a record cut short and are dropped along with `unread`.
    found.damaged += unread;
    unread = 0;
    found.records.push_back({std::string(line.text), line.offset, line.end, std::nullopt});
    if (read) found.records.back().entry = entry_of(found.records.back());
  }
  return found;
}

}  // namespace

std::vector<LogLine> log_lines(std::string_view content, std::uint64_t offset) {
  std::vector<LogLine> lines;
  std::size_t start = 0;
  for (std::size_t end = content.find('\n'); end != std::string_view::npos;
       end = content.find('\n', start)) {
    // Example: content "a\nbc" at offset 10 gives one line "a" with offset 10 and end 12; "bc" has
    // no line break and is left out.
    lines.push_back({content.substr(start, end - start), offset + start, offset + end + 1});
    start = end + 1;
  }
  return lines;
}

Result<LogTail> read_log_tail(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(Error::io(errno, "fstat", path));
  LogTail tail;
  tail.size = static_cast<std::uint64_t>(st.st_size);
  // The window doubles (32, 64, 128 KiB and so on) until it holds a whole record or reaches the
  // log's start. For a 100000-byte log with no whole record in its last 32768 bytes, the second
  // read starts at 34464 and the third at 0.
  for (std::uint64_t window = kTailBytes;; window *= 2) {
    const std::uint64_t start = tail.size > window ? tail.size - window : 0;
    auto bytes = read_at(fd, start, tail.size - start, path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    std::vector<LogLine> lines = log_lines(*bytes, start);
    // Read from the middle of the log, the first line may be the end of one.
    if (start > 0 && !lines.empty()) lines.erase(lines.begin());
    auto found = whole_records(lines, false);
    if (!found) return std::unexpected(std::move(found.error()));
    // Reaching the start also ends the loop, so an empty or wholly damaged log yields no records,
    // and keep stays 0.
    if (!found->records.empty() || start == 0) {
      tail.records = std::move(found->records);
      break;
    }
  }
  // Sequences are taken from the record's leading text, so records this reader cannot parse still
  // raise largest_sequence.
  for (const LoggedRecord& record : tail.records) {
    if (auto sequence = record_sequence(record.text))
      tail.largest_sequence = std::max(tail.largest_sequence.value_or(0), *sequence);
  }
  if (tail.records.empty()) return tail;
  // Everything after the last whole record's line break is what the next write cuts away.
  tail.keep = tail.records.back().end;
  tail.records.back().entry = entry_of(tail.records.back());
  return tail;
}

std::optional<JournalEntry> entry_of(const LoggedRecord& record) {
  if (record.entry) return record.entry;
  auto entry = parse_entry_record(record.text);
  return entry ? std::optional(std::move(*entry)) : std::nullopt;
}

Result<LogRecords> read_log_records(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(Error::io(errno, "fstat", path));
  auto content = read_at(fd, 0, static_cast<std::uint64_t>(st.st_size), path);
  if (!content) return std::unexpected(std::move(content.error()));
  return whole_records(log_lines(*content));
}

Status write_record_at(int fd, const std::string& path, std::uint64_t at, std::string_view record,
                       std::string_view restore) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(Error::io(errno, "fstat", path));
  // The file is cut only when it extends past `at`; because the log is opened with O_APPEND, the
  // following write then lands exactly at `at`.
  if (static_cast<std::uint64_t>(st.st_size) > at && ::ftruncate(fd, static_cast<off_t>(at)) != 0)
    return std::unexpected(Error::io(errno, "ftruncate", path));
  Status written = write_all(fd, record, path);
  if (written && ::fdatasync(fd) != 0)
    written = std::unexpected(Error::io(errno, "fdatasync", path));
  // Best effort: a record left cut short is cut away by the next writer, and readers ignore it.
  if (!written && ::ftruncate(fd, static_cast<off_t>(at)) == 0 && !restore.empty()) {
    (void)write_all(fd, restore, path);
    (void)::fdatasync(fd);
  }
  // The write or sync error is returned whatever the cut and the restore did.
  return written;
}

Status rewrite_log(const WriterLock& /*held*/, int directory, const std::string& directory_path,
                   const std::vector<std::string_view>& lines) {
  // A close-on-exec duplicate of `directory` is moved into the temporary file, so the caller keeps
  // its own descriptor.
  Fd held_directory(::fcntl(directory, F_DUPFD_CLOEXEC, 0));
  if (!held_directory.valid()) return std::unexpected(Error::io(errno, "fcntl", directory_path));
  auto file = TemporaryFile::create({std::move(held_directory), directory_path, kEntriesFile},
                                    TemporaryKind::Private);
  if (!file) return std::unexpected(std::move(file.error()));
  for (std::string_view line : lines) {
    file->append(line);
    file->out().put('\n');
  }
  if (auto finished = file->finish(); !finished) return finished;
  return file->put_in_place();
}

}  // namespace trelis
