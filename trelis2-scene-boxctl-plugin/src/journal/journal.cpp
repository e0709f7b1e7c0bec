/*
 * Writes and reads the scene journal. The writer's State holds the journal and versions directory
 * descriptors, or the reason opening failed. Each append takes an flock on the journal directory,
 * clears stale temporaries, reads the log's tail for the largest sequence, fills in the entry's
 * sequence, time, version, lost count and stamp, then appends or folds the entry into the newest
 * record. Once written, the lost count is reduced and, for scene entries, retention compacts the
 * log and drops versions. record wraps append so that nothing escapes and reports to the system
 * log and the audit subsystem. The reader takes no lock and sorts all readable entries newest
 * first.
 */
#include "journal/journal.hpp"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/file_io.hpp"
#include "io/patient_lock.hpp"
#include "io/private_directory.hpp"
#include "io/temporary_file.hpp"
#include "io/write_target.hpp"
#include "journal/audit_record.hpp"
#include "journal/entry_log.hpp"
#include "journal/entry_record.hpp"
#include "journal/kept_versions.hpp"
#include "journal/lost_entries.hpp"
#include "log/syslog_writer.hpp"
#include "text/quoting.hpp"

namespace trelis {
namespace {

// The stamp is read without following a link. On failure the entry gets no stamp, so hash_scene's
// shortcut can never match it later.
std::optional<FileStamp> stamp_of(const PlacedFile& file) {
  struct stat st {};
  if (::fstatat(file.directory, file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
  return FileStamp::of(st);
}

// Everything the library logs is at level Info.
void log_failure(const std::string& what, const Error& error) {
  // Escaping keeps an error whose text holds newlines on one system-log line.
  log_message(LogLevel::Info, "journal: " + what + ": " + escape_line_characters(error.joined()));
}

// Whether `entry` repeats `newest` and both changed nothing: the same call by the same program
// and user on the same scene, the one folded into the other.
bool folds_into(const JournalEntry& newest, const JournalEntry& entry) {
  const auto same_caller = [](const JournalActor& a, const JournalActor& b) {
    return a.uid == b.uid && a.euid == b.euid && a.login_uid == b.login_uid &&
           a.executable == b.executable;
  };
  // A pending lost count blocks folding, because the fold keeps the newest record's fields and
  // would drop the count. Only a successful newest entry with an unchanged scene can absorb a
  // repeat.
  return entry.lost_before == 0 && newest.outcome.succeeded &&
         newest.scene.before == newest.scene.after && changed_nothing(entry, &newest) &&
         same_caller(newest.who, entry.who) && newest.what == entry.what &&
         newest.deployment == entry.deployment && newest.compiled == entry.compiled;
}

// The entries of `records`, and the size of each one's record.
struct ReadEntries {
  std::vector<JournalEntry> entries;
  // Each record's size in bytes (end minus offset), for the byte budget of entries_to_keep.
  std::vector<std::uint64_t> bytes;
  // Views into the records' text, valid only while the records they came from live.
  std::vector<std::string_view> lines;
};

ReadEntries entries_of(const std::vector<LoggedRecord>& records) {
  ReadEntries read;
  for (const LoggedRecord& record : records) {
    if (!record.entry) continue;  // of a kind this writer cannot judge: not kept
    read.entries.push_back(*record.entry);
    read.bytes.push_back(record.end - record.offset);
    read.lines.push_back(record.text);
  }
  return read;
}

}  // namespace

// lstat does not follow a link, so a link to a root file does not switch the journal off. A
// missing file or one owned by another user leaves the journal on.
bool journal_switched_off(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0;
}

struct JournalWriter::State {
  JournalPlace place;
  bool switched_off = false;
  // When set, active() is false and append returns this error.
  std::optional<Error> failure;  // why the journal could not be opened
  Fd directory;
  // Set only when both directories opened; every use is reached through active().
  std::optional<KeptVersions> versions;

  std::string entries_path() const { return place.directory + "/" + kEntriesFile; }

  // The journal's lock: an exclusive flock of its directory.
  Result<HeldLock> lock() const {
    // A fresh descriptor of the directory, so the flock belongs to this lock alone.
    Fd fd(::openat(directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return std::unexpected(Error::io(errno, "openat", place.directory));
    auto held = HeldLock::take(std::move(fd), place.directory, Patience(place.patience));
    if (!held) return std::unexpected(std::move(held.error()));
    // An empty result means the patience ran out while another writer held the lock.
    if (!*held) {
      return std::unexpected(
          Error::text("gave up waiting for another writer of the journal " + place.directory));
    }
    return std::move(**held);
  }

  // The log open for reading and appending, made (0600) when missing; `made` tells which.
  Result<RegularFile> open_log(bool& made) const {
    const std::string path = entries_path();
    made = false;
    // Opening the existing log comes first; an empty result means the log is missing.
    auto file = open_regular_at(directory.get(), kEntriesFile, path, O_RDWR | O_APPEND | O_NOFOLLOW,
                                "write");
    if (!file) return std::unexpected(std::move(file.error()));
    if (*file) return std::move(**file);
    // O_EXCL with O_NOFOLLOW refuses any name that appeared meanwhile, a link included.
    Fd fd(::openat(directory.get(), kEntriesFile,
                   O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) return std::unexpected(Error::io(errno, "openat", path));
    // fchmod sets exactly 0600 whatever the umask took off at creation.
    if (::fchmod(fd.get(), 0600) != 0) return std::unexpected(Error::io(errno, "fchmod", path));
    made = true;
    return RegularFile{std::move(fd), {}};
  }

  // The scene document's hash that the newest entry with a stamp of it recorded, when the stamp
  // is `stamp`.
  std::optional<Sha256Digest> recorded_hash(const FileStamp& stamp) const {
    // Runs without the lock; any failure to read gives none, which only makes the caller hash the
    // file.
    auto log = open_regular_at(directory.get(), kEntriesFile, entries_path());
    if (!log || !*log) return std::nullopt;
    auto tail = read_log_tail((*log)->fd.get(), entries_path());
    if (!tail) return std::nullopt;
    // Newest to oldest, the first readable entry that carries a stamp decides. On a match it gives
    // that entry's after hash, which may itself be none; otherwise it gives none. Unreadable and
    // unstamped entries are skipped.
    for (auto record = tail->records.rbegin(); record != tail->records.rend(); ++record) {
      const std::optional<JournalEntry> entry = entry_of(*record);
      if (!entry || !entry->scene.stamp) continue;
      if (*entry->scene.stamp == stamp) return entry->scene.after;
      return std::nullopt;
    }
    return std::nullopt;
  }

  // Keeps the last entries (and what is in force), and the versions within their budget.
  void retain(const WriterLock& held, int log, std::uint64_t log_size) {
    // Compacting is needed when the log exceeds its byte limit. When neither the log nor the
    // versions' total size is over its limit, the log is not read at all.
    const bool compact = log_size > place.limits.log_bytes;
    auto kept = versions->list();
    // Retention failures are only logged; the entry is already written.
    if (!kept) return log_failure("could not list the kept versions", kept.error());
    std::uint64_t bytes = 0;
    for (const KeptVersion& version : *kept) bytes += version.size;
    if (!compact && bytes <= place.limits.version_bytes) return;

    auto read = read_log_records(log, entries_path());
    if (!read) return log_failure("could not read " + entries_path(), read.error());
    ReadEntries entries = entries_of(read->records);
    if (compact) {
      ReadEntries retained;
      // Indices of the entries to keep. Their original text is copied, so kept records are
      // rewritten byte for byte.
      for (std::size_t i : entries_to_keep(entries.entries, entries.bytes, place.limits)) {
        retained.entries.push_back(std::move(entries.entries[i]));
        retained.lines.push_back(entries.lines[i]);
      }
      if (auto rewritten = rewrite_log(held, directory.get(), place.directory, retained.lines);
          !rewritten)
        return log_failure("could not compact " + entries_path(), rewritten.error());
      // Only the retained entries decide which versions are still referenced, so versions used
      // only by dropped entries may go.
      entries.entries = std::move(retained.entries);
    }
    for (const Sha256Digest& digest : versions_to_drop(entries.entries, *kept, place.limits))
      versions->drop(held, digest);
  }
};

JournalWriter::JournalWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
JournalWriter::JournalWriter(JournalWriter&&) noexcept = default;
JournalWriter& JournalWriter::operator=(JournalWriter&&) noexcept = default;
JournalWriter::~JournalWriter() = default;

// A switched-off writer has no directories; record() returns at once and active() is false.
JournalWriter JournalWriter::open_system() {
  if (journal_switched_off()) {
    auto state = std::make_unique<State>();
    state->switched_off = true;
    return JournalWriter(std::move(state));
  }
  JournalPlace place;
  // Only the system journal reports to the kernel audit subsystem.
  place.kernel_audit = true;
  return open(std::move(place));
}

JournalWriter JournalWriter::open(JournalPlace place) {
  auto state = std::make_unique<State>();
  state->place = std::move(place);
  const std::string& path = state->place.directory;
  // Invoked at once, so the first failing step's error becomes the writer's remembered failure.
  auto opened = [&]() -> Status {
    // The parent is opened with 0755 as its mode and every directory on the way checked.
    auto parent = open_directory_target(directory_of(path), 0755, WayTrust::EveryDirectory);
    if (!parent) return std::unexpected(std::move(parent.error()));
    auto journal =
        make_private_directory(parent->get(), base_name(path), path, "journal directory");
    if (!journal) return std::unexpected(std::move(journal.error()));
    const std::string versions_path = path + "/" + kVersionsDirectory;
    auto versions = make_private_directory(journal->get(), kVersionsDirectory, versions_path,
                                           "directory of the journal's versions");
    if (!versions) return std::unexpected(std::move(versions.error()));
    // State is filled in only after both directories succeeded; a failure leaves it without them.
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

// An unchanged file is not read again. When its stamp equals the newest stamped entry's and a
// version of that hash and size is kept, the recorded hash is returned.
Result<std::optional<Sha256Digest>> JournalWriter::hash_scene(const PlacedFile& file) {
  if (!active()) return std::nullopt;
  State& s = *state_;
  auto opened = open_regular_at(file.directory, file.name, file.path, O_RDONLY | O_NOFOLLOW);
  if (!opened) return std::unexpected(std::move(opened.error()));
  // A missing scene document gives no hash.
  if (!*opened) return std::nullopt;
  const struct stat& status = (*opened)->status;
  if (auto recorded = s.recorded_hash(FileStamp::of(status));
      recorded && s.versions->holds(*recorded, static_cast<std::uint64_t>(status.st_size))) {
    return recorded;
  }

  auto content = read_regular(**opened, file.path);
  if (!content) return std::unexpected(std::move(content.error()));
  auto digest = sha256_of(*content);
  if (!digest) return std::unexpected(std::move(digest.error()));
  // Failing to lock or to keep the version is only logged. The digest is still returned, so the
  // publication goes on.
  auto held = s.lock();
  Status kept = held ? s.versions->keep_bytes(*held, *digest, *content)
                     : Status(std::unexpected(std::move(held.error())));
  if (!kept)
    log_failure("could not keep the version " + digest->hex() + " of " + file.path, kept.error());
  return *digest;
}

Status JournalWriter::keep_version(const Sha256Digest& digest, int fd,
                                   const std::string& shown_path) {
  // An inactive writer reports success and keeps nothing.
  if (!active()) return {};
  State& s = *state_;
  auto held = s.lock();
  if (!held) return std::unexpected(std::move(held.error()));
  return s.versions->keep_copy_of(*held, digest, fd, shown_path);
}

Result<JournalEntry> JournalWriter::append(JournalEntry entry,
                                           const std::optional<PlacedFile>& scene_document) {
  if (!active()) {
    // The opening failure is copied, so every later call reports it again.
    if (state_->failure) return std::unexpected(*state_->failure);
    return std::unexpected(Error::text("the journal is switched off"));
  }
  State& s = *state_;
  auto held = s.lock();
  if (!held) return std::unexpected(std::move(held.error()));
  // Under the lock no other writer is live, so leftover temporary files belong to killed writers.
  remove_stale_temporaries(*held, s.directory.get());
  s.versions->remove_stale_temporaries(*held);

  const std::string path = s.entries_path();
  bool made = false;
  auto log = s.open_log(made);
  if (!log) return std::unexpected(std::move(log.error()));
  auto tail = read_log_tail(log->fd.get(), path);
  if (!tail) return std::unexpected(std::move(tail.error()));
  // Checked before adding one, so the sequence number never wraps to 0.
  if (tail->largest_sequence == std::numeric_limits<std::uint64_t>::max()) {
    return std::unexpected(Error::text("the journal " + s.place.directory +
                                       " has used every sequence number; none is used again"));
  }

  // The lost count is read now but taken off only after the record is durable, so a failed write
  // leaves it for the next entry.
  const LostEntries lost(s.place.lost_count_directory);
  // An empty log starts at sequence 1.
  entry.sequence = tail->largest_sequence.value_or(0) + 1;
  // Floored to milliseconds, the precision the entry's time is shown with (".123Z").
  entry.time = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
  entry.version = program_version();
  entry.lost_before = lost.count();
  if (scene_document && entry.scene.after) entry.scene.stamp = stamp_of(*scene_document);
  // Writing at the end of the last whole record cuts away a torn record after it.
  std::uint64_t at = tail->keep;
  std::string restore;
  // A fold rewrites the newest record at its own offset. Its old text and newline go to
  // write_record_at as `restore`.
  if (!tail->records.empty() && tail->records.back().entry &&
      folds_into(*tail->records.back().entry, entry)) {
    const LoggedRecord& newest = tail->records.back();
    JournalEntry folded = *newest.entry;
    // For example, a newest record with repeats 1 becomes 2 and gets this call's time as its last
    // time. Its sequence, first time and lost count are kept.
    folded.repeats += 1;
    folded.last_time = entry.time;
    folded.scene.stamp = entry.scene.stamp;
    entry = std::move(folded);
    at = newest.offset;
    restore = newest.text + "\n";
  }
  auto record = entry_record(entry);
  if (!record) return std::unexpected(std::move(record.error()));
  if (auto written = write_record_at(log->fd.get(), path, at, *record, restore); !written)
    return std::unexpected(std::move(written.error()));

  // Durable: from here on the entry is written, whatever fails.
  try {
    // A newly made log's name is made durable by syncing the directory; the result is not checked.
    if (made) (void)::fsync(s.directory.get());
    lost.take_off(entry.lost_before);
    // Entries without a scene (the configuration) skip retention. The log's size after writing is
    // the write offset plus the record's size.
    if (entry.scene.after || entry.scene.before)
      s.retain(*held, log->fd.get(), at + record->size());
  } catch (const std::exception& e) {
    // Logging can itself run out of memory, so it has its own guard.
    try {
      log_message(LogLevel::Info, "journal: entry " + std::to_string(entry.sequence) +
                                      " was written; keeping the journal within its bounds "
                                      "failed: " +
                                      e.what());
    } catch (const std::exception&) {
      // Out of memory even for the line.
    }
  }
  return entry;
}

void JournalWriter::record(const JournalEntry& entry,
                           const std::optional<PlacedFile>& scene_document) {
  // Only the switch skips recording. A journal that failed to open still goes through append and
  // is counted as lost.
  if (state_->switched_off) return;
  // Not even running out of memory here may change the result of the change itself.
  Result<JournalEntry> written = std::unexpected(Error::text("no entry"));
  try {
    written = append(entry, scene_document);
  } catch (const std::exception& e) {
    written = std::unexpected(Error::text(e.what()));
  }
  try {
    if (written) {
      log_message(LogLevel::Info, "journal: " + summary_line(*written));
    } else {
      // The count is stored outside the journal, and the next written entry reports it as
      // lost_before.
      LostEntries(state_->place.lost_count_directory).add_one();
      log_message(LogLevel::Info, "journal: could not record the change (" + change_line(entry) +
                                      "): " + escape_line_characters(written.error().joined()));
    }
    if (state_->place.kernel_audit)
      send_audit_record(entry, written ? std::optional(written->sequence) : std::nullopt);
  } catch (const std::exception&) {
    // Out of memory: the record is not logged or sent; the change stands.
  }
}

Result<std::optional<JournalReader>> JournalReader::open(const std::string& directory) {
  // A missing journal is not an error; there is simply nothing to read.
  if (path_absent(directory)) return std::nullopt;
  auto parent =
      open_directory_target(directory_of(directory), std::nullopt, WayTrust::EveryDirectory);
  if (!parent) return std::unexpected(std::move(parent.error()));
  auto opened =
      open_private_directory(parent->get(), base_name(directory), directory, "journal directory");
  if (!opened) return std::unexpected(std::move(opened.error()));
  if (!*opened) return std::nullopt;
  return JournalReader(std::move(**opened), directory);
}

Result<LogEntries> JournalReader::entries() const {
  const std::string path = path_ + "/" + kEntriesFile;
  auto file = open_regular_at(directory_.get(), kEntriesFile, path, O_RDONLY | O_NOFOLLOW);
  if (!file) return std::unexpected(std::move(file.error()));
  // A journal directory without a log reads as no entries.
  if (!*file) return LogEntries{};
  auto read = read_log_records((*file)->fd.get(), path);
  if (!read) return std::unexpected(std::move(read.error()));
  LogEntries entries;
  // Damaged lines found while reading are added to records that were read but whose entry could
  // not be judged.
  entries.damaged = read->damaged;
  for (LoggedRecord& record : read->records) {
    if (record.entry) {
      entries.newest_first.push_back(std::move(*record.entry));
    } else {
      ++entries.damaged;
    }
  }
  // Stable, so records with equal sequence numbers keep their order in the file.
  std::stable_sort(
      entries.newest_first.begin(), entries.newest_first.end(),
      [](const JournalEntry& a, const JournalEntry& b) { return a.sequence > b.sequence; });
  return entries;
}

Result<std::string> JournalReader::scene_document(const Sha256Digest& digest) const {
  const std::string path = path_ + "/" + kVersionsDirectory;
  auto versions = open_private_directory(directory_.get(), kVersionsDirectory, path,
                                         "directory of the journal's versions");
  if (!versions) return std::unexpected(std::move(versions.error()));
  // A missing versions directory means no version is kept.
  if (!*versions) {
    return std::unexpected(Error::text("the version " + digest.hex() +
                                       " of the scene document is not kept (any more)"));
  }
  return KeptVersions(std::move(**versions), path).read(digest);
}

}  // namespace trelis
