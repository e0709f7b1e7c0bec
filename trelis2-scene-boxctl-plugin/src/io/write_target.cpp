#include "io/write_target.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/file_io.hpp"
#include "io/replaced_file.hpp"

namespace trelis {
namespace {

constexpr int kMaxLinks = 40;
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string join(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (!path.ends_with('/')) path += '/';
  path.append(name);
  return path;
}

// Puts the names of `path` (without empty names and ".") in front of `names`, in order.
void push_names(std::deque<std::string>& names, std::string_view path) {
  std::deque<std::string> front;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view name = path.substr(0, slash);
    if (!name.empty() && name != ".") front.emplace_back(name);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
  }
  names.insert(names.begin(), front.begin(), front.end());
}

// Why a link, or a directory a followed link depends on, could be changed by another user: it
// belongs to neither root nor the effective user, or (a directory) group or others may write it.
std::optional<std::string> unsafe_because(const struct stat& st) {
  if (st.st_uid != 0 && st.st_uid != ::geteuid())
    return "belongs to user " + std::to_string(st.st_uid);
  if (!S_ISLNK(st.st_mode) && (st.st_mode & 022) != 0) {
    char mode[16];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::string("is writable by group or others (mode ") + mode + ")";
  }
  return std::nullopt;
}

[[nodiscard]] Result<std::string> absolute(const std::string& path) {
  if (path.starts_with('/')) return path;
  std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  if (!cwd) return std::unexpected(Error::io(errno, "getcwd", path));
  return join(cwd.get(), path);
}

// The walk: the directory reached so far, held open, and what made the way to it unsafe.
class Walk {
 public:
  Walk() = default;
  // A walk to `path` that refuses it at the first directory another user could change.
  explicit Walk(std::string strict_for) : strict_for_(std::move(strict_for)) {}

  [[nodiscard]] Status start_at_root() {
    dir_.reset(::open("/", kDirectoryFlags));
    if (!dir_.valid()) return std::unexpected(Error::io(errno, "open", "/"));
    dir_path_.assign(1, '/');  // not = "/": GCC 12 at -O3 warns falsely (-Wrestrict)
    return note_directory();
  }

  [[nodiscard]] Status enter(const std::string& name) {
    Fd next(::openat(dir_.get(), name.c_str(), kDirectoryFlags));
    const std::string path = name == ".." ? directory_of(dir_path_) : join(dir_path_, name);
    if (!next.valid()) return std::unexpected(Error::io(errno, "openat", path));
    dir_ = std::move(next);
    dir_path_ = path;
    return note_directory();
  }

  // Follows the link `name` of the directory reached, whose status is `st`: its target's names
  // go in front of `names`.
  [[nodiscard]] Status follow(const std::string& name, const struct stat& st,
                              std::deque<std::string>& names) {
    const std::string link = join(dir_path_, name);
    if (++links_ > kMaxLinks) return std::unexpected(Error::io(ELOOP, "readlinkat", link));
    if (unsafe_way_) {
      return refuse(
          link, "the directory " + unsafe_way_->first + " on the way to it " + unsafe_way_->second);
    }
    if (auto why = unsafe_because(st)) return refuse(link, "it " + *why);
    auto target = read_link_at(dir_.get(), name, link);
    if (!target) return std::unexpected(std::move(target.error()));
    followed_ = link;
    push_names(names, *target);
    if (target->starts_with('/')) return start_at_root();
    return {};
  }

  // Fails as require_regular_file unless `name` of the directory reached, whose status is `st`,
  // is a regular file; names `path` (the path walked) and, after a link, `name` as its target.
  [[nodiscard]] Status require_regular_end(const std::string& name, const struct stat& st,
                                           const std::string& path) const {
    if (followed_.empty()) return require_regular_file(st.st_mode, path_of(name));
    return require_regular_file(st.st_mode, path, path_of(name));
  }

  WriteTarget end_at(std::string name) { return {std::move(dir_), dir_path_, std::move(name)}; }
  Fd end_here() { return std::move(dir_); }
  int directory() const { return dir_.get(); }
  std::string path_of(std::string_view name) const { return join(dir_path_, name); }

 private:
  // A directory that another user could change: before any link, remembered (the link that
  // follows is refused); after a link, the link is refused.
  [[nodiscard]] Status note_directory() {
    struct stat st {};
    if (::fstat(dir_.get(), &st) != 0) return std::unexpected(Error::io(errno, "fstat", dir_path_));
    auto why = unsafe_because(st);
    if (!why) return {};
    if (!strict_for_.empty()) {
      return std::unexpected(Error::text("refusing the way to " + strict_for_ + ": the directory " +
                                         dir_path_ + " " + *why));
    }
    if (!followed_.empty()) {
      return refuse(followed_, "the directory " + dir_path_ + " on the way to its target " + *why);
    }
    if (!unsafe_way_) unsafe_way_.emplace(dir_path_, std::move(*why));
    return {};
  }

  static Status refuse(const std::string& link, const std::string& why) {
    return std::unexpected(
        Error::text("refusing to follow the symbolic link " + link + ": " + why));
  }

  std::string strict_for_;  // the path a strict walk leads to; empty: not strict
  Fd dir_;
  std::string dir_path_;
  std::optional<std::pair<std::string, std::string>> unsafe_way_;  // a directory, and why
  std::string followed_;                                           // the last link followed
  int links_ = 0;
};

}  // namespace

std::string WriteTarget::path() const {
  return join(directory_path, name);
}

Result<WriteTarget> resolve_write_target(const std::string& path) {
  auto full = absolute(path);
  if (!full) return std::unexpected(std::move(full.error()));
  std::deque<std::string> names;
  push_names(names, *full);
  Walk walk;
  if (auto started = walk.start_at_root(); !started)
    return std::unexpected(std::move(started.error()));
  while (!names.empty()) {
    std::string name = std::move(names.front());
    names.pop_front();
    if (name == "..") {
      if (auto entered = walk.enter(name); !entered)
        return std::unexpected(std::move(entered.error()));
      continue;
    }
    struct stat st {};
    if (::fstatat(walk.directory(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT && names.empty()) return walk.end_at(std::move(name));
      return std::unexpected(Error::io(errno, "fstatat", walk.path_of(name)));
    }
    if (S_ISLNK(st.st_mode)) {
      if (auto followed = walk.follow(name, st, names); !followed)
        return std::unexpected(std::move(followed.error()));
    } else if (names.empty()) {
      if (auto regular = walk.require_regular_end(name, st, *full); !regular)
        return std::unexpected(std::move(regular.error()));
      return walk.end_at(std::move(name));
    } else if (auto entered = walk.enter(name); !entered) {
      return std::unexpected(std::move(entered.error()));
    }
  }
  // The path, or a link's target, names the root directory or ends in "..".
  return std::unexpected(Error::io(EISDIR, "rename", *full));
}

Result<Fd> open_directory_target(const std::string& path, std::optional<mode_t> missing_mode,
                                 WayTrust trust) {
  auto full = absolute(path);
  if (!full) return std::unexpected(std::move(full.error()));
  std::deque<std::string> names;
  push_names(names, *full);
  Walk walk = trust == WayTrust::EveryDirectory ? Walk(*full) : Walk();
  if (auto started = walk.start_at_root(); !started)
    return std::unexpected(std::move(started.error()));
  while (!names.empty()) {
    std::string name = std::move(names.front());
    names.pop_front();
    struct stat st {};
    if (name != ".." && ::fstatat(walk.directory(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || !names.empty() || !missing_mode)
        return std::unexpected(Error::io(errno, "fstatat", walk.path_of(name)));
      // Made here, or meanwhile by another writer: entered either way.
      const bool made = ::mkdirat(walk.directory(), name.c_str(), *missing_mode) == 0;
      if (!made && errno != EEXIST)
        return std::unexpected(Error::io(errno, "mkdirat", walk.path_of(name)));
      const std::string path_made = walk.path_of(name);
      if (auto entered = walk.enter(name); !entered)
        return std::unexpected(std::move(entered.error()));
      if (made && ::fchmod(walk.directory(), *missing_mode) != 0)
        return std::unexpected(Error::io(errno, "fchmod", path_made));
      continue;
    }
    if (name != ".." && S_ISLNK(st.st_mode)) {
      if (auto followed = walk.follow(name, st, names); !followed)
        return std::unexpected(std::move(followed.error()));
    } else if (auto entered = walk.enter(name); !entered) {
      return std::unexpected(std::move(entered.error()));
    }
  }
  return walk.end_here();
}

}  // namespace trelis
