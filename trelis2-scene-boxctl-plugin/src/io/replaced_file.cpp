/*
 * Checks that a file about to be replaced is regular, and opens or reads the old file without
 * following a link, treating a missing one as none.
 */
#include "io/replaced_file.hpp"

#include <fcntl.h>

namespace trelis {

Status require_regular_file(mode_t mode, const std::string& path, const std::string& target) {
  if (S_ISREG(mode)) return {};
  std::string message = "refusing to replace " + path + ": ";
  // The target is named only when it is given and differs from path; an empty target, or path
  // itself, gives "it".
  message += target.empty() || target == path ? "it" : "its target " + target;
  message.append(" is ").append(file_kind(mode)).append(", not a regular file");
  return std::unexpected(Error::text(std::move(message)));
}

// O_NOFOLLOW refuses a link at the name itself, and "replace" words the refusal as "refusing to
// replace PATH".
Result<std::optional<RegularFile>> open_old_file(const WriteTarget& target) {
  return open_regular_at(target.directory.get(), target.name, target.path(), O_RDONLY | O_NOFOLLOW,
                         "replace");
}

Result<std::optional<std::string>> read_old_file(const WriteTarget& target) {
  auto old = open_old_file(target);
  if (!old) return std::unexpected(std::move(old.error()));
  // A missing old file is no error: the caller gets none.
  if (!*old) return std::nullopt;
  auto content = read_regular(**old, target.path());
  if (!content) return std::unexpected(std::move(content.error()));
  return std::move(*content);
}

}  // namespace trelis
