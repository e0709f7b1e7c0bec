// The exported protected-user functions: add, remove and query.
#include <algorithm>

#include "boxctl/user/user_protect.hpp"
#include "document/policy_json.hpp"
#include "document/scene_paths.hpp"
#include "lib/caller_operation.hpp"
#include "lib/export_frame.hpp"
#include "lib/name_check.hpp"
#include "lib/result_code.hpp"
#include "sync/scene_edit.hpp"
#include "trelis_scene_boxctl.h"

using namespace trelis;

namespace {

// A name to add or remove is checked before the scene lock is taken, so that a bad one (one the
// scene cannot hold) is answered at once; a name that is not UTF-8 is answered after loading, as
// ever.
int edit_protected_user(UserProtectEdit mode, const char* user, const AddonInfo* addon,
                        const void* caller) {
  // The prefix is used only when the scene cannot be loaded, so the log tells an add from a
  // remove.
  const char* prefix = mode == UserProtectEdit::Add ? "failed to add boxctl user protect: "
                                                    : "failed to remove boxctl user protect: ";
  // The checks run in order (caller, null user, name content, null addon), and each one returns
  // before the scene edit begins.
  if (auto refused = refuse_caller()) return *refused;
  if (user == nullptr) return kInvalidParam;
  auto name = c_string_text(user);
  if (name) {
    if (auto refused = refuse_invalid_name("user name", *name)) return *refused;
  }
  if (addon == nullptr) return refuse_null_addon();
  // The journal gets the raw `user` argument even when it is not UTF-8, because the operation is
  // built before that decoding failure is answered.
  auto scene = SceneEdit::begin(
      paths::kSceneDocument,
      caller_operation(caller,
                       mode == UserProtectEdit::Add ? "add_user_protect" : "remove_user_protect",
                       {user}));
  if (!scene) return refuse_unloadable_scene(prefix, scene.error());
  if (!name) return result_code(name.error());
  // Committed as a change of the module's variables, with the sync mode taken from addon, which is
  // non-null at this point.
  return result_code(scene->commit(addon->sync, BoxModuleChange::Variables, [&](Policy& policy) {
    return edit_user_protect(mode, policy, *name);
  }));
}

}  // namespace

extern "C" {

int trelis_scene_box_add_user_protect(const char* user, const AddonInfo* addon) {
  // The return address is taken in the export itself, because inside the lambda or the helper it
  // would point into this library, not at the caller.
  const void* caller = __builtin_return_address(0);
  return guarded(
      [&]() -> int { return edit_protected_user(UserProtectEdit::Add, user, addon, caller); });
}

int trelis_scene_box_remove_user_protect(const char* user, const AddonInfo* addon) {
  const void* caller = __builtin_return_address(0);
  return guarded(
      [&]() -> int { return edit_protected_user(UserProtectEdit::Remove, user, addon, caller); });
}

// Unlike add and remove, the query ignores addon and answers from a fresh load without opening a
// scene edit.
int trelis_scene_box_is_user_protected(const char* user, const AddonInfo* /*addon*/) {
  return guarded([&]() -> int {
    if (auto refused = refuse_caller()) return *refused;
    if (user == nullptr) return kInvalidParam;
    auto policy = load_policy(paths::kSceneDocument);
    if (!policy)
      return refuse_unloadable_scene("failed to remove boxctl user protect: ", policy.error());
    auto name = c_string_text(user);
    // The decoding failure goes through query_failure here, so it can never come back as 1 and be
    // read as "protected".
    if (!name) return query_failure(name.error());
    auto users = read_user_protect(*policy);
    if (!users) return query_failure(users.error());
    // Answers 1 when the decoded name is in the protected list and 0 when it is not, matching
    // bytes exactly.
    return std::find((*users)->begin(), (*users)->end(), *name) != (*users)->end() ? 1 : 0;
  });
}

}  // extern "C"
