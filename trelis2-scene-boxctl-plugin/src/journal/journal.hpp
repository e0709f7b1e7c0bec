// The scene journal: one entry for every publication of the scene (an edit of the library, a
// request of the plug-in, the program's merge, sync and rollback) and for every change of the
// program's configuration, written by the one routine that publishes them, and every version of
// the scene document kept, within bounds. History, rollback and status read it. Its place, its
// files, what it keeps and how it is switched off: docs/journal.md. Everything in it is made
// through descriptors of its directories, never through a link, 0600; writers take turns on a
// lock of its directory (flock; only root can open the directory, so only root can hold it).
// Also the face of journal/ for the administration program: the reader, an entry and the ways it
// is shown (its line, its field lines and its public JSON).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "error/error.hpp"
#include "io/fd.hpp"
#include "journal/entry.hpp"
#include "journal/entry_record.hpp"
#include "journal/retention.hpp"

namespace trelis {

inline constexpr const char* kJournalDirectory = "/var/lib/trelis-scene/journal";
// Where the count of entries that could not be written is kept (lost_entries.hpp): the
// directory of the scene's locks.
inline constexpr const char* kLostCountDirectory = "/run/trelis-scene";
inline constexpr const char* kJournalOffSwitch = "/etc/trelis-scene/journal.off";
// How long a writer waits for another writer of the journal before its entry counts as lost.
inline constexpr std::chrono::milliseconds kJournalPatience = std::chrono::seconds(10);

// Where a journal is, and what it keeps.
struct JournalPlace {
  std::string directory = kJournalDirectory;
  std::string lost_count_directory = kLostCountDirectory;
  JournalLimits limits;
  std::chrono::milliseconds patience = kJournalPatience;
  // Whether every recorded change also goes to the kernel's audit subsystem (audit_record.hpp).
  bool kernel_audit = false;
};

// Whether the administrator switched the journal off: `path` is a regular file of root's (a link
// does not count).
bool journal_switched_off(const std::string& path = kJournalOffSwitch);

// A file of the scene, reached through a descriptor of its directory (held by the caller).
struct PlacedFile {
  int directory = -1;
  std::string name;  // its name in that directory
  std::string path;  // its whole path, for messages
};

// Writes the journal's entries. One object per publication, under the scene lock (or, for the
// program's configuration, its lock). Its descriptors are closed on exec; it never aborts, and it
// waits for another writer at most the place's patience.
class JournalWriter {
 public:
  // The system's journal (kJournalDirectory), or, when it is switched off, a writer that does
  // nothing. Never fails: a journal that cannot be opened or is refused is remembered, and
  // record() logs the reason and counts the entry as lost.
  static JournalWriter open_system();
  // The journal at `place`, made when missing, whatever the switch; as open_system otherwise.
  static JournalWriter open(JournalPlace place);

  JournalWriter(JournalWriter&&) noexcept;
  JournalWriter& operator=(JournalWriter&&) noexcept;
  ~JournalWriter();

  // Whether an entry will be tried: the journal is on and could be opened. When it is not, there
  // is no need to hash anything.
  bool active() const;

  // The SHA-256 of the scene document `file` as it is now (none when there is no file, or the
  // writer is not active): the hash that the newest entry with a stamp of it recorded, when the
  // file is still the one it recorded (same device, inode, size, modification and change time),
  // and it is kept as a version, so that a publication hashes only what it writes; else read,
  // hashed and kept as a version (so that the first entry, one after a change by hand, or one
  // after a crash took the version not yet written back, has its document before).
  // Fails with the I/O error of reading the file or the refusal of one that is not regular.
  [[nodiscard]] Result<std::optional<Sha256Digest>> hash_scene(const PlacedFile& file);

  // Keeps the scene document that a publication wrote to its temporary file `fd` (`shown_path`
  // for messages), hashed as it was written (`digest`), as a version, before it is put in place
  // (KeptVersions::keep_copy_of), under the journal's lock. Fails with the I/O error.
  [[nodiscard]] Status keep_version(const Sha256Digest& digest, int fd,
                                    const std::string& shown_path);

  // Writes `entry` (its sequence number, time, version, lost count and the stamp of
  // `scene_document` set here) as the newest entry, under the journal's lock, and returns it as
  // written: the temporary files of killed writers removed, a torn record cut away, the record
  // appended with one fdatasync, the lost count taken off. A call that changed nothing and
  // repeats the newest entry is folded into it. The sequence number is one more than the largest
  // at the log's end, and never wraps. Then, for an entry of the scene (under the scene lock),
  // retention (retention.hpp); from the durable record on, failures are logged and the entry
  // stands. Fails when the writer is not active or the entry cannot be written whole.
  [[nodiscard]] Result<JournalEntry> append(JournalEntry entry,
                                            const std::optional<PlacedFile>& scene_document);

  // append, then one record in the system log (level Info): "journal: " and the summary line.
  // Never fails: an entry that cannot be written (out of memory included) is logged with the
  // reason ("journal: could not record the change (<change_line>): <error>") and counted as lost
  // for the next entry to tell. Then, for the system's journal, the kernel audit record
  // (audit_record.hpp), the entry written or lost. Does nothing when the journal is switched off.
  void record(const JournalEntry& entry, const std::optional<PlacedFile>& scene_document);

 private:
  struct State;
  explicit JournalWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The entries of a journal as its readers see them.
struct LogEntries {
  std::vector<JournalEntry> newest_first;  // by sequence number
  // Lines before the last whole record that could not be read (damaged, or of a later kind):
  // skipped. Bytes after it are a record cut short and do not count.
  std::size_t damaged = 0;
};

// Reads the journal, without any lock: a writer's records are read whole or not at all, and a
// version is checked against its hash.
class JournalReader {
 public:
  // The journal at `directory`, open for reading; none when there is no journal yet. Fails when
  // it may not be read (a user who is not root: "Permission denied (os error 13)") or is refused
  // (a directory on the way or the journal's own that another user could change), with the I/O
  // error or the refusal.
  [[nodiscard]] static Result<std::optional<JournalReader>> open(
      const std::string& directory = kJournalDirectory);

  // Every entry, newest first, and how many damaged records were skipped.
  [[nodiscard]] Result<LogEntries> entries() const;

  // The scene document of version `digest`, checked against it: fails when it is not kept, or
  // when its bytes changed on disk (never returned then).
  [[nodiscard]] Result<std::string> scene_document(const Sha256Digest& digest) const;

 private:
  JournalReader(Fd directory, std::string path)
      : directory_(std::move(directory)), path_(std::move(path)) {}
  Fd directory_;
  std::string path_;
};

}  // namespace trelis
