#include "io/file_identity.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "io/replaced_file.hpp"

namespace trelis {
namespace {

// The names of the extended attributes of the open file `fd`, NUL-separated.
[[nodiscard]] Result<std::string> attribute_names(int fd, const std::string& path) {
  for (;;) {
    ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) {
      if (errno == ENOTSUP) return std::string();
      return std::unexpected(Error::io(errno, "flistxattr", path));
    }
    std::string names(static_cast<std::size_t>(size), '\0');
    ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return names;
    }
    if (errno != ERANGE) return std::unexpected(Error::io(errno, "flistxattr", path));
    // ERANGE: the list grew since it was measured; again
  }
}

// The value of attribute `name` of `fd`; none when it was removed since it was listed.
[[nodiscard]] Result<std::optional<std::string>> attribute_value(int fd, const char* name,
                                                                 const std::string& path) {
  for (;;) {
    ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0 && errno == ENODATA) return std::nullopt;
    if (size < 0) return std::unexpected(Error::io(errno, "fgetxattr", path));
    std::string value(static_cast<std::size_t>(size), '\0');
    ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return value;
    }
    if (errno == ENODATA) return std::nullopt;
    if (errno != ERANGE) return std::unexpected(Error::io(errno, "fgetxattr", path));
    // ERANGE: the value grew since it was measured; again
  }
}

// The names of the NUL-separated list `names`.
std::vector<std::string_view> split_names(const std::string& names) {
  std::vector<std::string_view> split;
  for (std::size_t at = 0; at < names.size();) {
    std::string_view name(names.c_str() + at);
    split.push_back(name);
    at += name.size() + 1;
  }
  return split;
}

// Removes from `fd` every extended attribute it has and `from_names` lacks: what a new file
// inherited from its directory (the access ACL of a default ACL) that the old file did not have.
[[nodiscard]] Status remove_attributes_not_in(int fd, const std::string& fd_path,
                                              const std::vector<std::string_view>& from_names) {
  auto names = attribute_names(fd, fd_path);
  if (!names) return std::unexpected(std::move(names.error()));
  for (std::string_view name : split_names(*names)) {
    if (std::find(from_names.begin(), from_names.end(), name) != from_names.end()) continue;
    if (::fremovexattr(fd, std::string(name).c_str()) != 0 && errno != ENODATA)
      return std::unexpected(Error::io(errno, "fremovexattr", fd_path));
  }
  return {};
}

// Gives `fd` exactly the extended attributes of `from`: those it has and `from` lacks removed,
// then each of `from`'s set.
[[nodiscard]] Status copy_attributes(int fd, const std::string& fd_path, int from,
                                     const std::string& from_path) {
  auto names = attribute_names(from, from_path);
  if (!names) return std::unexpected(std::move(names.error()));
  const std::vector<std::string_view> from_names = split_names(*names);
  if (auto removed = remove_attributes_not_in(fd, fd_path, from_names); !removed) return removed;
  for (std::string_view name : from_names) {
    const std::string key(name);
    auto value = attribute_value(from, key.c_str(), from_path);
    if (!value) return std::unexpected(std::move(value.error()));
    if (!*value) continue;
    // clang 14 takes the std::addressof in optional's -> for a reallocation of the string:
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.InnerPointer)
    if (::fsetxattr(fd, key.c_str(), (*value)->data(), (*value)->size(), 0) != 0) {
      return std::unexpected(Error::io(errno, "fsetxattr", fd_path));
    }
  }
  return {};
}

// The file-creation mask, read without changing it (umask(2) would race with other threads).
mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    constexpr std::string_view kField = "Umask:";
    if (line.starts_with(kField))
      return static_cast<mode_t>(std::stoul(line.substr(kField.size()), nullptr, 8));
  }
  return 022;
}

}  // namespace

mode_t new_file_mode() {
  return 0666 & ~current_umask() & ~mode_t{022};
}

Status copy_identity(int fd, const std::string& fd_path, const WriteTarget& target) {
  auto old = open_old_file(target);
  if (!old) return std::unexpected(std::move(old.error()));
  if (!*old) {
    if (::fchmod(fd, new_file_mode()) != 0)
      return std::unexpected(Error::io(errno, "fchmod", fd_path));
    return {};
  }
  const struct stat& st = (*old)->status;
  // Owner first: changing it clears set-id bits and file capabilities, which come back below.
  if (::fchown(fd, st.st_uid, st.st_gid) != 0)
    return std::unexpected(Error::io(errno, "fchown", fd_path));
  if (auto copied = copy_attributes(fd, fd_path, (*old)->fd.get(), target.path()); !copied)
    return copied;
  if (::fchmod(fd, st.st_mode & 07777) != 0)
    return std::unexpected(Error::io(errno, "fchmod", fd_path));
  return {};
}

}  // namespace trelis
