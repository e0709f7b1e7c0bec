/*
 * Keeps the count of journal entries that could not be written in a small file, locked for each
 * change so that concurrent writers do not lose increments. Every step is best effort: when the
 * directory, file or lock cannot be had, LockedCount::open gives nothing and the caller skips the
 * change, with count reading 0.
 */
#include "journal/lost_entries.hpp"

#include <charconv>
#include <chrono>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/fd.hpp"
#include "io/file_io.hpp"
#include "io/patient_lock.hpp"
#include "io/private_directory.hpp"
#include "io/write_target.hpp"

namespace trelis {
namespace {

// The count is changed in a few microseconds; a holder that takes longer is not waited for.
constexpr std::chrono::milliseconds kPatience(500);
// Given with kPatience to HeldLock::take.
constexpr std::chrono::milliseconds kPause(5);

// The count file, open and locked; none when it cannot be.
class LockedCount {
 public:
  // With `create` false a missing directory or file yields nothing, so reading a count never makes
  // one.
  static std::optional<LockedCount> open(const std::string& directory, bool create) {
    auto parent = open_directory_target(directory_of(directory));
    if (!parent) return std::nullopt;
    const std::string name = base_name(directory);
    Fd dir;
    if (create) {
      auto made = make_private_directory(parent->get(), name, directory, "lock directory");
      if (!made) return std::nullopt;
      dir = std::move(*made);
    } else {
      auto opened = open_private_directory(parent->get(), name, directory, "lock directory");
      if (!opened || !*opened) return std::nullopt;
      dir = std::move(**opened);
    }
    const std::string path = directory + "/" + kLostCountFile;
    // O_NONBLOCK keeps the open from hanging on something other than a regular file, which the
    // checks below then refuse, as they do a file not owned by the effective user.
    Fd file(::openat(dir.get(), kLostCountFile,
                     O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0), 0600));
    struct stat st {};
    if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid()) {
      return std::nullopt;
    }
    auto held = HeldLock::take(std::move(file), path, Patience(kPatience, kPause));
    if (!held || !*held) return std::nullopt;
    return LockedCount(std::move(**held));
  }

  // Up to 32 bytes from the start are parsed as decimal; "2\n" gives 2, while an empty file, a
  // read error, text without leading digits or a value beyond 64 bits gives 0.
  std::uint64_t read() const {
    char text[32];
    const ssize_t n = ::pread(held_.fd(), text, sizeof text, 0);
    if (n <= 0) return 0;
    std::uint64_t count = 0;
    (void)std::from_chars(text, text + n, count);
    return count;
  }

  // Best effort: a count that cannot be written is a count lost, never a failed change.
  void write(std::uint64_t count) const {
    // Written at offset 0 and then cut to its length: "10\n" overwritten by "9\n" would leave
    // "9\n\n" without the ftruncate. A short write returns before cutting.
    const std::string text = std::to_string(count) + "\n";
    if (::pwrite(held_.fd(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
      return;
    [[maybe_unused]] const int cut = ::ftruncate(held_.fd(), static_cast<off_t>(text.size()));
  }

 private:
  explicit LockedCount(HeldLock held) : held_(std::move(held)) {}
  HeldLock held_;
};

}  // namespace

void LostEntries::add_one() const {
  // Read and write happen under one lock, and the first loss makes the directory and file.
  if (auto count = LockedCount::open(directory_, true)) count->write(count->read() + 1);
}

std::uint64_t LostEntries::count() const {
  auto count = LockedCount::open(directory_, false);
  return count ? count->read() : 0;
}

void LostEntries::take_off(std::uint64_t written_about) const {
  if (written_about == 0) return;
  if (auto count = LockedCount::open(directory_, false)) {
    const std::uint64_t now = count->read();
    // Subtraction stops at 0: a count of 5 with 2 written about leaves 3, and a count that others
    // already lowered below 2 becomes 0.
    count->write(now > written_about ? now - written_about : 0);
  }
}

}  // namespace trelis
