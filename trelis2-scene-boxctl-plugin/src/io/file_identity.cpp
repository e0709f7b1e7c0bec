#include "io/file_identity.hpp"

#include <cerrno>
#include <fstream>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "io/fd.hpp"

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

[[nodiscard]] Status copy_attributes(int fd, const std::string& fd_path, int from,
                                     const std::string& from_path) {
  auto names = attribute_names(from, from_path);
  if (!names) return std::unexpected(std::move(names.error()));
  for (std::size_t at = 0; at < names->size();) {
    const char* name = names->c_str() + at;
    at += std::char_traits<char>::length(name) + 1;
    auto value = attribute_value(from, name, from_path);
    if (!value) return std::unexpected(std::move(value.error()));
    if (!*value) continue;
    // clang 14 takes the std::addressof in optional's -> for a reallocation of the string:
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.InnerPointer)
    if (::fsetxattr(fd, name, (*value)->data(), (*value)->size(), 0) != 0) {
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
  const std::string path = target.path();
  // O_NONBLOCK: opening is only to read the identity, and must not wait on a FIFO.
  Fd old(::openat(target.directory.get(), target.name.c_str(),
                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!old.valid()) {
    if (errno != ENOENT) return std::unexpected(Error::io(errno, "openat", path));
    if (::fchmod(fd, new_file_mode()) != 0)
      return std::unexpected(Error::io(errno, "fchmod", fd_path));
    return {};
  }
  struct stat st {};
  if (::fstat(old.get(), &st) != 0) return std::unexpected(Error::io(errno, "fstat", path));
  // Owner first: changing it clears set-id bits and file capabilities, which come back below.
  if (::fchown(fd, st.st_uid, st.st_gid) != 0)
    return std::unexpected(Error::io(errno, "fchown", fd_path));
  if (auto copied = copy_attributes(fd, fd_path, old.get(), path); !copied) return copied;
  if (::fchmod(fd, st.st_mode & 07777) != 0)
    return std::unexpected(Error::io(errno, "fchmod", fd_path));
  return {};
}

}  // namespace trelis
