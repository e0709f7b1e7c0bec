#include "io/file_identity.hpp"

#include <cerrno>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "io/file_io.hpp"

namespace trelis {
namespace {

constexpr int kMaxLinks = 40;

// The names of the extended attributes of `path` (not following a link), NUL-separated.
[[nodiscard]] Result<std::string> attribute_names(const std::string& path) {
  for (;;) {
    ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
    if (size < 0) {
      if (errno == ENOTSUP) return std::string();
      return std::unexpected(Error::io(errno));
    }
    std::string names(static_cast<std::size_t>(size), '\0');
    ssize_t got = ::llistxattr(path.c_str(), names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return names;
    }
    if (errno != ERANGE) return std::unexpected(Error::io(errno));  // ERANGE: it grew; again
  }
}

// The value of attribute `name` of `path`; none when it was removed since it was listed.
[[nodiscard]] Result<std::optional<std::string>> attribute_value(const std::string& path,
                                                                 const char* name) {
  for (;;) {
    ssize_t size = ::lgetxattr(path.c_str(), name, nullptr, 0);
    if (size < 0 && errno == ENODATA) return std::nullopt;
    if (size < 0) return std::unexpected(Error::io(errno));
    std::string value(static_cast<std::size_t>(size), '\0');
    ssize_t got = ::lgetxattr(path.c_str(), name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return value;
    }
    if (errno == ENODATA) return std::nullopt;
    if (errno != ERANGE) return std::unexpected(Error::io(errno));  // ERANGE: it grew; again
  }
}

[[nodiscard]] Status copy_attributes(int fd, const std::string& from) {
  auto names = attribute_names(from);
  if (!names) return std::unexpected(std::move(names.error()));
  for (std::size_t at = 0; at < names->size();) {
    const char* name = names->c_str() + at;
    at += std::char_traits<char>::length(name) + 1;
    auto value = attribute_value(from, name);
    if (!value) return std::unexpected(std::move(value.error()));
    if (!*value) continue;
    if (::fsetxattr(fd, name, (*value)->data(), (*value)->size(), 0) != 0) {
      return std::unexpected(Error::io(errno));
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

Result<std::string> resolve_write_target(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) return current;  // a new file, or the missing end of a link
      return std::unexpected(Error::io(errno));
    }
    if (!S_ISLNK(st.st_mode)) return current;
    auto target = read_link(current);
    if (!target) return std::unexpected(std::move(target.error()));
    current = target->starts_with('/') ? *target : directory_of(current) + "/" + *target;
  }
  return std::unexpected(Error::io(ELOOP));
}

mode_t new_file_mode() {
  return 0666 & ~current_umask() & ~mode_t{022};
}

Status copy_identity(int fd, const std::string& target) {
  struct stat old {};
  if (::lstat(target.c_str(), &old) != 0) {
    if (errno != ENOENT) return std::unexpected(Error::io(errno));
    if (::fchmod(fd, new_file_mode()) != 0) return std::unexpected(Error::io(errno));
    return {};
  }
  // Owner first: changing it clears set-id bits and file capabilities, which come back below.
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) return std::unexpected(Error::io(errno));
  if (auto copied = copy_attributes(fd, target); !copied) return copied;
  if (::fchmod(fd, old.st_mode & 07777) != 0) return std::unexpected(Error::io(errno));
  return {};
}

}  // namespace trelis
