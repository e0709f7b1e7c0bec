#include "journal/journal.hpp"

#include <cerrno>
#include <exception>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/file_io.hpp"
#include "io/private_directory.hpp"
#include "io/write_target.hpp"
#include "journal/audit_record.hpp"
#include "journal/entry_record.hpp"
#include "journal/kept_versions.hpp"
#include "journal/lost_entries.hpp"
#include "journal/private_files.hpp"
#include "log/syslog_writer.hpp"
#include "text/quoting.hpp"

namespace trelis {
namespace {

constexpr int kPollIntervalMs = 20;
constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

std::string base_name(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The journal's lock: an exclusive flock of its directory, released with LOCK_UN before the
// descriptor closes, so that a child the caller forked meanwhile does not keep it.
class JournalLock {
 public:
  [[nodiscard]] static Result<JournalLock> take(int directory, const std::string& path,
                                                std::chrono::milliseconds patience) {
    Fd fd(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return std::unexpected(Error::io(errno, "openat", path));
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return std::unexpected(Error::io(errno, "flock", path));
      if (std::chrono::steady_clock::now() >= deadline) {
        return std::unexpected(
            Error::text("gave up waiting for another writer of the journal " + path));
      }
      (void)::poll(nullptr, 0, kPollIntervalMs);
    }
    return JournalLock(std::move(fd));
  }
  JournalLock(JournalLock&&) noexcept = default;
  ~JournalLock() {
    if (fd_.valid()) (void)::flock(fd_.get(), LOCK_UN);
  }

 private:
  explicit JournalLock(Fd fd) : fd_(std::move(fd)) {}
  Fd fd_;
};

// The file `name` of `directory`, open for reading when it is a regular file; none when missing.
Result<std::optional<Fd>> open_regular(int directory, const std::string& name,
                                       const std::string& path) {
  Fd fd(::openat(directory, name.c_str(), kReadFlags));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(Error::io(errno, "openat", path));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(Error::io(errno, "fstat", path));
  if (!S_ISREG(st.st_mode)) {
    return std::unexpected(Error::text("refusing to read " + path + ": it is " +
                                       std::string(file_kind(st.st_mode)) +
                                       ", not a regular file"));
  }
  return fd;
}

std::optional<FileStamp> stamp_of(const PlacedFile& file) {
  struct stat st {};
  if (::fstatat(file.directory, file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
  return FileStamp::of(st);
}

// A record of the log, read back for a compaction.
struct LoggedRecord {
  std::string_view line;
  JournalEntry entry;
};

// The entries of the log's whole records, oldest first; damaged ones left out.
std::vector<LoggedRecord> logged_records(std::string_view content) {
  std::vector<LoggedRecord> records;
  for (const LogLine& line : log_lines(content)) {
    if (auto entry = parse_entry_record(line.text))
      records.push_back({line.text, std::move(*entry)});
  }
  return records;
}

std::vector<JournalEntry> entries_of(const std::vector<LoggedRecord>& records) {
  std::vector<JournalEntry> entries;
  entries.reserve(records.size());
  for (const LoggedRecord& record : records) entries.push_back(record.entry);
  return entries;
}

// Everything the library logs is at level Info.
void log_failure(const std::string& what, const Error& error) {
  log_message(LogLevel::Info,
              "journal: " + what + ": " + escape_control_characters(error.joined()));
}

}  // namespace

bool journal_switched_off(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0;
}

struct JournalWriter::State {
  JournalPlace place;
  bool switched_off = false;
  std::optional<Error> failure;  // why the journal could not be opened
  Fd directory;
  std::optional<KeptVersions> versions;
  std::optional<std::string> log_content;  // read once by hash_before

  std::string entries_path() const { return place.directory + "/" + kEntriesFile; }

  // Keeps the scene document `file` as the version `digest` (the lock held); a failure is logged.
  void keep_version(const Sha256Digest& digest, const PlacedFile& file) {
    if (auto kept = versions->keep(digest, file.directory, file.name, file.path); !kept)
      log_failure("could not keep the version " + digest.hex() + " of " + file.path, kept.error());
  }

  // The log's content; empty when there is no log yet.
  Result<std::string> read_log() const {
    auto fd = open_regular(directory.get(), kEntriesFile, entries_path());
    if (!fd) return std::unexpected(std::move(fd.error()));
    if (!*fd) return std::string();
    return read_open_file((*fd)->get(), entries_path());
  }

  // The log open for appending, made (0600) when missing; `made` tells which.
  Result<Fd> open_log(bool& made) const {
    const std::string path = entries_path();
    made = false;
    Fd fd(::openat(directory.get(), kEntriesFile,
                   O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid() && errno == ENOENT) {
      fd.reset(::openat(directory.get(), kEntriesFile,
                        O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      made = fd.valid();
      if (made && ::fchmod(fd.get(), 0600) != 0)
        return std::unexpected(Error::io(errno, "fchmod", path));
    }
    if (!fd.valid()) return std::unexpected(Error::io(errno, "openat", path));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(Error::io(errno, "fstat", path));
    if (!S_ISREG(st.st_mode)) {
      return std::unexpected(Error::text("refusing to write " + path + ": it is " +
                                         std::string(file_kind(st.st_mode)) +
                                         ", not a regular file"));
    }
    return fd;
  }

  // Keeps the last entries (and what is in force), and the versions within their budget.
  void retain(std::string_view content, std::size_t records) {
    const bool compact = records > place.limits.compact_above;
    if (compact) {
      remove_files_with_prefix(directory.get(), ".entries.tmp");
      versions->remove_stale_temporaries();
    }
    auto kept = versions->list();
    if (!kept) return log_failure("could not list the kept versions", kept.error());
    std::uint64_t bytes = 0;
    for (const KeptVersion& version : *kept) bytes += version.size;
    if (!compact && bytes <= place.limits.version_bytes) return;

    std::vector<LoggedRecord> records_read = logged_records(content);
    if (compact) {
      std::vector<LoggedRecord> retained;
      std::vector<std::string_view> lines;
      for (std::size_t i : entries_to_keep(entries_of(records_read), place.limits)) {
        lines.push_back(records_read[i].line);
        retained.push_back(records_read[i]);
      }
      if (auto rewritten = rewrite_log(directory.get(), place.directory, lines); !rewritten)
        return log_failure("could not compact " + entries_path(), rewritten.error());
      records_read = std::move(retained);
    }
    for (const Sha256Digest& digest :
         versions_to_drop(entries_of(records_read), *kept, place.limits)) {
      versions->drop(digest);
    }
  }
};

JournalWriter::JournalWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
JournalWriter::JournalWriter(JournalWriter&&) noexcept = default;
JournalWriter& JournalWriter::operator=(JournalWriter&&) noexcept = default;
JournalWriter::~JournalWriter() = default;

JournalWriter JournalWriter::open_system() {
  if (journal_switched_off()) {
    auto state = std::make_unique<State>();
    state->switched_off = true;
    return JournalWriter(std::move(state));
  }
  JournalPlace place;
  place.kernel_audit = true;
  return open(std::move(place));
}

JournalWriter JournalWriter::open(JournalPlace place) {
  auto state = std::make_unique<State>();
  state->place = std::move(place);
  const std::string& path = state->place.directory;
  auto opened = [&]() -> Status {
    auto parent = open_directory_target(directory_of(path), 0755);
    if (!parent) return std::unexpected(std::move(parent.error()));
    auto journal =
        make_private_directory(parent->get(), base_name(path), path, "journal directory");
    if (!journal) return std::unexpected(std::move(journal.error()));
    const std::string versions_path = path + "/" + kVersionsDirectory;
    auto versions = make_private_directory(journal->get(), kVersionsDirectory, versions_path,
                                           "directory of the journal's versions");
    if (!versions) return std::unexpected(std::move(versions.error()));
    state->directory = std::move(*journal);
    state->versions.emplace(std::move(*versions), versions_path);
    return {};
  }();
  if (!opened)
    state->failure = std::move(opened.error()).context("failed to open the journal " + path);
  return JournalWriter(std::move(state));
}

bool JournalWriter::active() const {
  return !state_->switched_off && !state_->failure;
}

Result<std::optional<Sha256Digest>> JournalWriter::hash_before(JournalFileRole role,
                                                               const PlacedFile& file) {
  if (!active()) return std::nullopt;
  State& s = *state_;
  const bool scene = role == JournalFileRole::SceneDocument;
  auto fd = open_regular(file.directory, file.name, file.path);
  if (!fd) return std::unexpected(std::move(fd.error()));
  if (!*fd) return std::nullopt;
  struct stat st {};
  if (::fstat((*fd)->get(), &st) != 0) return std::unexpected(Error::io(errno, "fstat", file.path));

  if (!s.log_content) {
    auto content = s.read_log();
    s.log_content = content ? std::move(*content) : std::string();  // unreadable: hash anew
  }
  if (auto newest = newest_entry_with_stamp(*s.log_content, scene); newest && *newest) {
    const JournalFile& recorded = scene ? (*newest)->scene : (*newest)->policy;
    if (recorded.after && recorded.stamp == FileStamp::of(st)) return recorded.after;
  }

  auto digest = sha256_of_file((*fd)->get(), file.path);
  if (!digest) return std::unexpected(std::move(digest.error()));
  if (scene) {
    auto lock = JournalLock::take(s.directory.get(), s.place.directory, s.place.patience);
    if (lock) s.keep_version(*digest, file);
  }
  return *digest;
}

Result<JournalEntry> JournalWriter::append(JournalEntry entry, const PublishedFiles& files) {
  if (!active()) {
    if (state_->failure) return std::unexpected(*state_->failure);
    return std::unexpected(Error::text("the journal is switched off"));
  }
  State& s = *state_;
  auto lock = JournalLock::take(s.directory.get(), s.place.directory, s.place.patience);
  if (!lock) return std::unexpected(std::move(lock.error()));

  if (files.scene_document && entry.scene.after)
    s.keep_version(*entry.scene.after, *files.scene_document);
  // After the link: a link changes the file's change time.
  if (files.scene_document && entry.scene.after)
    entry.scene.stamp = stamp_of(*files.scene_document);
  if (files.policy_text && entry.policy.after) entry.policy.stamp = stamp_of(*files.policy_text);

  bool made = false;
  auto log = s.open_log(made);
  if (!log) return std::unexpected(std::move(log.error()));
  auto content = read_open_file(log->get(), s.entries_path());
  if (!content) return std::unexpected(std::move(content.error()));
  auto tail = log_tail(*content);
  if (!tail) return std::unexpected(std::move(tail.error()));

  const LostEntries lost(s.place.lost_count_directory);
  entry.sequence = tail->newest ? tail->newest->sequence + 1 : 1;
  entry.time = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
  entry.lost_before = lost.count();
  auto record = entry_record(entry);
  if (!record) return std::unexpected(std::move(record.error()));
  if (auto appended = append_record(log->get(), s.entries_path(), tail->keep, *record); !appended)
    return std::unexpected(std::move(appended.error()));
  if (made) (void)::fsync(s.directory.get());
  lost.take_off(entry.lost_before);

  if (entry.scene.after || entry.scene.before) {
    content->resize(tail->keep);
    content->append(*record);
    s.retain(*content, tail->records + 1);
  }
  s.log_content.reset();
  return entry;
}

void JournalWriter::record(const JournalEntry& entry, const PublishedFiles& files) {
  if (state_->switched_off) return;
  // Not even running out of memory here may change the result of the change itself.
  Result<JournalEntry> written = std::unexpected(Error::text("no entry"));
  try {
    written = append(entry, files);
  } catch (const std::exception& e) {
    written = std::unexpected(Error::text(e.what()));
  }
  if (written) {
    log_message(LogLevel::Info, "journal: " + summary_line(*written));
  } else {
    LostEntries(state_->place.lost_count_directory).add_one();
    log_message(LogLevel::Info, "journal: could not record the change (" + change_line(entry) +
                                    "): " + escape_control_characters(written.error().joined()));
  }
  if (!state_->place.kernel_audit) return;
  try {
    send_audit_record(entry, written ? std::optional(written->sequence) : std::nullopt);
  } catch (const std::exception&) {
    // Out of memory: the record is not sent; the change stands.
  }
}

Result<std::optional<JournalReader>> JournalReader::open(const std::string& directory) {
  if (path_absent(directory)) return std::nullopt;
  auto parent = open_directory_target(directory_of(directory));
  if (!parent) return std::unexpected(std::move(parent.error()));
  auto opened =
      open_private_directory(parent->get(), base_name(directory), directory, "journal directory");
  if (!opened) return std::unexpected(std::move(opened.error()));
  if (!*opened) return std::nullopt;
  return JournalReader(std::move(**opened), directory);
}

Result<LogEntries> JournalReader::entries() const {
  const std::string path = path_ + "/" + kEntriesFile;
  auto fd = open_regular(directory_.get(), kEntriesFile, path);
  if (!fd) return std::unexpected(std::move(fd.error()));
  if (!*fd) return LogEntries{};
  auto content = read_open_file((*fd)->get(), path);
  if (!content) return std::unexpected(std::move(content.error()));
  return log_entries(*content);
}

Result<std::string> JournalReader::scene_document(const Sha256Digest& digest) const {
  const std::string path = path_ + "/" + kVersionsDirectory;
  auto versions = open_private_directory(directory_.get(), kVersionsDirectory, path,
                                         "directory of the journal's versions");
  if (!versions) return std::unexpected(std::move(versions.error()));
  if (!*versions) {
    return std::unexpected(Error::text("the version " + digest.hex() +
                                       " of the scene document is not kept (any more)"));
  }
  return KeptVersions(std::move(**versions), path).read(digest);
}

}  // namespace trelis
