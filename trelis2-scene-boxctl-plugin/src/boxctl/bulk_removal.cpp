/*
 * Empties the box list, or only one user's entries, and empties the protected-user list, each on a
 * Policy in memory through the same lookups the single-entry edits use.
 */
#include "boxctl/bulk_removal.hpp"

#include <algorithm>

#include "boxctl/boxes/box_list.hpp"
#include "boxctl/user/user_protect.hpp"

namespace trelis {

Status clear_box_list(Policy& policy, const std::optional<std::string>& username) {
  auto list = box_list_of(policy, "when matching box");
  if (!list) return std::unexpected(std::move(list.error()));
  if (username) {
    // std::erase_if keeps the remaining entries in their order; a user with no entries still
    // succeeds.
    std::erase_if(**list, [&](const BoxItem& item) { return item.username == *username; });
  } else {
    (*list)->clear();
  }
  return {};
}

Status clear_user_protect(Policy& policy) {
  auto users = user_protect_of(policy, "when removing user protect");
  if (!users) return std::unexpected(std::move(users.error()));
  (*users)->clear();
  return {};
}

}  // namespace trelis
