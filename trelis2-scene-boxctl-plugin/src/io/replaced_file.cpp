#include "io/replaced_file.hpp"

#include <cerrno>

#include <fcntl.h>

#include "io/file_io.hpp"

namespace trelis {

Status require_regular_file(mode_t mode, const std::string& path, const std::string& target) {
  if (S_ISREG(mode)) return {};
  std::string message = "refusing to replace " + path + ": ";
  message += target.empty() || target == path ? "it" : "its target " + target;
  message.append(" is ").append(file_kind(mode)).append(", not a regular file");
  return std::unexpected(Error::text(std::move(message)));
}

Result<std::optional<OldFile>> open_old_file(const WriteTarget& target) {
  const std::string path = target.path();
  Fd fd(::openat(target.directory.get(), target.name.c_str(),
                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(Error::io(errno, "openat", path));
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return std::unexpected(Error::io(errno, "fstat", path));
  if (auto regular = require_regular_file(status.st_mode, path); !regular)
    return std::unexpected(std::move(regular.error()));
  return OldFile{std::move(fd), status};
}

Result<std::optional<std::string>> read_old_file(const WriteTarget& target) {
  auto old = open_old_file(target);
  if (!old) return std::unexpected(std::move(old.error()));
  if (!*old) return std::nullopt;
  auto content = read_open_file((*old)->fd.get(), target.path());
  if (!content) return std::unexpected(std::move(content.error()));
  return std::move(*content);
}

}  // namespace trelis
