/*
 * Finds the protected-user list in the box module of a Policy and reads or edits it in place.
 * Reading and editing both go through user_protect_of and differ only in the context attached to a
 * failure.
 */
#include "boxctl/user/user_protect.hpp"

#include <algorithm>

#include "document/scene_paths.hpp"

namespace trelis {

Result<std::vector<std::string>*> user_protect_of(Policy& policy, const std::string& context) {
  Module* module = find_in(policy.modules, kBoxModule);
  if (module == nullptr) return std::unexpected(Error::text("box module not found"));
  Variable* variable = find_variable(*module, kUserProtect);
  auto* users = variable != nullptr ? std::get_if<vars::Username>(&variable->value) : nullptr;
  if (users == nullptr) {
    return std::unexpected(
        Error::scene(SceneError::variable_not_found(kUserProtect)).context(context));
  }
  return &users->value;
}

Result<const std::vector<std::string>*> read_user_protect(const Policy& policy) {
  // The lookup does not change the document.
  auto users = user_protect_of(const_cast<Policy&>(policy), "when reading user protect list");
  if (!users) return std::unexpected(std::move(users.error()));
  return *users;
}

Status edit_user_protect(UserProtectEdit mode, Policy& policy, const std::string& name) {
  auto users = user_protect_of(policy, "when operating user protect list");
  if (!users) return std::unexpected(std::move(users.error()));
  std::vector<std::string>& list = **users;
  // Adding a listed name or removing an unlisted one succeeds and changes nothing. With duplicates
  // only the first occurrence goes, so removing alice from [alice,bob,alice] gives [bob,alice].
  auto found = std::find(list.begin(), list.end(), name);
  if (mode == UserProtectEdit::Add && found == list.end()) list.push_back(name);
  if (mode == UserProtectEdit::Remove && found != list.end()) list.erase(found);
  return {};
}

}  // namespace trelis
