#include "io/private_directory.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trelis {
namespace {

constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

Error refusal(const std::string& path, std::string_view what) {
  const std::string user = std::to_string(::geteuid());
  return Error::text("refusing the " + std::string(what) + " " + path +
                     ": it must be a directory of user " + user +
                     " closed to group and others; remove it, or make it a directory of user " +
                     user + " with mode 0700");
}

// Opens `name` of `parent` and checks it; none when it is missing.
[[nodiscard]] Result<std::optional<Fd>> open_checked(int parent, const std::string& name,
                                                     const std::string& path,
                                                     std::string_view what) {
  Fd dir(::openat(parent, name.c_str(), kFlags));
  if (!dir.valid()) {
    if (errno == ENOENT) return std::nullopt;
    // A link (ELOOP) or anything but a directory (ENOTDIR) is refused like a stranger's directory.
    if (errno == ELOOP || errno == ENOTDIR) return std::unexpected(refusal(path, what));
    return std::unexpected(Error::io(errno, "openat", path));
  }
  struct stat st {};
  if (::fstat(dir.get(), &st) != 0) return std::unexpected(Error::io(errno, "fstat", path));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    return std::unexpected(refusal(path, what));
  return dir;
}

}  // namespace

Result<Fd> make_private_directory(int parent, const std::string& name, const std::string& path,
                                  std::string_view what) {
  const bool made = ::mkdirat(parent, name.c_str(), 0700) == 0;
  if (!made && errno != EEXIST) return std::unexpected(Error::io(errno, "mkdirat", path));
  auto dir = open_checked(parent, name, path, what);
  if (!dir) return std::unexpected(std::move(dir.error()));
  // Gone again at once: someone else removed it; not worth a second try.
  if (!*dir) return std::unexpected(Error::io(ENOENT, "openat", path));
  // The file-creation mask may have taken bits away from a directory made here.
  if (made && ::fchmod((*dir)->get(), 0700) != 0)
    return std::unexpected(Error::io(errno, "fchmod", path));
  return std::move(**dir);
}

Result<std::optional<Fd>> open_private_directory(int parent, const std::string& name,
                                                 const std::string& path, std::string_view what) {
  return open_checked(parent, name, path, what);
}

}  // namespace trelis
