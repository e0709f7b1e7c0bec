#include "journal/entry_log.hpp"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "journal/entry_record.hpp"
#include "journal/private_files.hpp"

namespace trelis {
namespace {

constexpr std::string_view kTemporaryPrefix = ".entries.tmp";

// The index just after the last whole record of `lines`: lines from there on are cut away.
Result<std::size_t> whole_count(const std::vector<LogLine>& lines) {
  for (std::size_t i = lines.size(); i > 0; --i) {
    auto whole = whole_record(lines[i - 1].text);
    if (!whole) return std::unexpected(std::move(whole.error()));
    if (*whole) return i;
  }
  return 0;
}

}  // namespace

std::vector<LogLine> log_lines(std::string_view content) {
  std::vector<LogLine> lines;
  std::size_t start = 0;
  for (std::size_t end = content.find('\n'); end != std::string_view::npos;
       end = content.find('\n', start)) {
    lines.push_back({content.substr(start, end - start), end + 1});
    start = end + 1;
  }
  return lines;
}

Result<LogTail> log_tail(std::string_view content) {
  const std::vector<LogLine> lines = log_lines(content);
  auto whole = whole_count(lines);
  if (!whole) return std::unexpected(std::move(whole.error()));
  LogTail tail;
  tail.records = *whole;
  tail.keep = *whole == 0 ? 0 : lines[*whole - 1].end;
  for (std::size_t i = *whole; i > 0 && !tail.newest; --i) {
    if (auto entry = parse_entry_record(lines[i - 1].text)) tail.newest = std::move(*entry);
  }
  return tail;
}

Result<LogEntries> log_entries(std::string_view content) {
  const std::vector<LogLine> lines = log_lines(content);
  auto whole = whole_count(lines);
  if (!whole) return std::unexpected(std::move(whole.error()));
  LogEntries entries;
  for (std::size_t i = 0; i < *whole; ++i) {
    auto entry = parse_entry_record(lines[i].text);
    if (entry) {
      entries.newest_first.push_back(std::move(*entry));
    } else {
      ++entries.damaged;
    }
  }
  std::stable_sort(
      entries.newest_first.begin(), entries.newest_first.end(),
      [](const JournalEntry& a, const JournalEntry& b) { return a.sequence > b.sequence; });
  return entries;
}

Result<std::optional<JournalEntry>> newest_entry_with_stamp(std::string_view content, bool scene) {
  const std::vector<LogLine> lines = log_lines(content);
  for (std::size_t i = lines.size(); i > 0; --i) {
    auto entry = parse_entry_record(lines[i - 1].text);
    if (entry && (scene ? entry->scene : entry->policy).stamp) return std::move(*entry);
  }
  return std::nullopt;
}

Status append_record(int fd, const std::string& path, std::uint64_t keep, std::string_view record) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(Error::io(errno, "fstat", path));
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > keep && ::ftruncate(fd, static_cast<off_t>(keep)) != 0)
    return std::unexpected(Error::io(errno, "ftruncate", path));
  Status written = write_all(fd, record, path);
  if (written && ::fdatasync(fd) != 0)
    written = std::unexpected(Error::io(errno, "fdatasync", path));
  // Best effort: a record left cut short is cut away by the next writer, and readers ignore it.
  if (!written) {
    [[maybe_unused]] const int cut = ::ftruncate(fd, static_cast<off_t>(keep));
  }
  return written;
}

Status rewrite_log(int directory, const std::string& directory_path,
                   const std::vector<std::string_view>& lines) {
  auto file = create_private_temporary(directory, directory_path, kTemporaryPrefix);
  if (!file) return std::unexpected(std::move(file.error()));
  std::string content;
  for (std::string_view line : lines) content.append(line).push_back('\n');
  Status done = write_all(file->fd.get(), content, file->path);
  if (done && ::fdatasync(file->fd.get()) != 0)
    done = std::unexpected(Error::io(errno, "fdatasync", file->path));
  if (done && file->fd.close() != 0) done = std::unexpected(Error::io(errno, "close", file->path));
  if (done && ::renameat(directory, file->name.c_str(), directory, kEntriesFile) != 0)
    done = std::unexpected(Error::io(errno, "renameat", file->path));
  if (!done) {
    (void)::unlinkat(directory, file->name.c_str(), 0);
    return done;
  }
  (void)::fsync(directory);
  return {};
}

}  // namespace trelis
