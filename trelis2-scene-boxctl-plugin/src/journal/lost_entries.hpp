// How many journal entries could not be written since the last one that was: a small file
// "journal.lost" (0600) in the directory of the scene's locks (/run/trelis-scene: root's, 0700,
// on a file system in memory), which stays writable when the journal's own file system is full
// or read-only. The next entry that can be written says how many were lost, and takes them off.
// Best effort throughout: a count that cannot be kept is only missing from that entry, and the
// system log has a record of every loss anyway. The count goes with a restart.
#pragma once

#include <cstdint>
#include <string>

namespace trelis {

inline constexpr const char* kLostCountFile = "journal.lost";

class LostEntries {
 public:
  // The count in the private directory `directory` (made 0700 when missing, refused unless it is
  // a directory of the effective user closed to group and others).
  explicit LostEntries(std::string directory) : directory_(std::move(directory)) {}

  // One more entry lost.
  void add_one() const;
  // The count now; 0 when there is none or it cannot be read.
  std::uint64_t count() const;
  // Takes `written_about` off the count: they were told by an entry just written. Entries lost
  // meanwhile by other writers stay counted.
  void take_off(std::uint64_t written_about) const;

 private:
  std::string directory_;
};

}  // namespace trelis
