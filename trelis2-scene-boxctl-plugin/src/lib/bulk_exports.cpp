// The exported bulk removals: all boxes, all protected users, or both, for everyone or one user.
#include <functional>
#include <optional>
#include <string>

#include "boxctl/bulk_removal.hpp"
#include "boxctl/user/user_protect.hpp"
#include "document/scene_paths.hpp"
#include "lib/caller_operation.hpp"
#include "lib/export_frame.hpp"
#include "lib/name_check.hpp"
#include "lib/result_code.hpp"
#include "sync/scene_edit.hpp"
#include "text/quoting.hpp"
#include "trelis_scene_boxctl.h"

using namespace trelis;

namespace {

// One list edit and the context its failure gets. A caller's user name is shown in contexts and
// log lines with its control characters escaped, so that it cannot split or rewrite a record.
struct Step {
  std::string context;
  std::function<Status(Policy&)> edit;
};

// The shared road of the bulk removals after the caller check and the user name: take the scene,
// apply the steps in order (stopping at the first failure), commit once.
int remove_in_bulk(const AddonInfo* addon, const std::string& load_prefix,
                   const std::vector<Step>& steps, JournalOperation what) {
  if (addon == nullptr) return refuse_null_addon();
  auto scene = SceneEdit::begin(paths::kSceneDocument, std::move(what));
  if (!scene) return refuse_unloadable_scene(load_prefix, scene.error());
  return result_code(scene->commit(addon->sync, BoxModuleChange::Variables, [&](Policy& policy) {
    for (const Step& step : steps) {
      if (auto edited = step.edit(policy); !edited) {
        return Status(std::unexpected(std::move(edited.error()).context(step.context)));
      }
    }
    return Status{};
  }));
}

Step all_boxes(std::string context) {
  return {std::move(context), [](Policy& p) { return clear_box_list(p, std::nullopt); }};
}

Step all_users(std::string context) {
  return {std::move(context), [](Policy& p) { return clear_user_protect(p); }};
}

}  // namespace

extern "C" {

int trelis_scene_box_remove_all_box(const AddonInfo* addon) {
  const void* caller = __builtin_return_address(0);
  return guarded([&]() -> int {
    if (auto refused = refuse_caller()) return *refused;
    return remove_in_bulk(addon,
                          "failed to remove all boxes: ", {all_boxes("when removing all box")},
                          caller_operation(caller, "remove_all_box", {}));
  });
}

int trelis_scene_box_remove_all_box_for_user(const char* user, const AddonInfo* addon) {
  const void* caller = __builtin_return_address(0);
  return guarded([&]() -> int {
    if (auto refused = refuse_caller()) return *refused;
    if (user == nullptr) return kInvalidParam;
    auto name = c_string_text(user);
    if (!name) return result_code(name.error());
    if (auto refused = refuse_invalid_name("user name", *name)) return *refused;
    return remove_in_bulk(addon, "failed to remove all boxes for user: ",
                          {{"when removing box for user " + escape_control_characters(*name),
                            [&](Policy& p) { return clear_box_list(p, *name); }}},
                          caller_operation(caller, "remove_all_box_for_user", {*name}));
  });
}

int trelis_scene_box_remove_all_user_protect(const AddonInfo* addon) {
  const void* caller = __builtin_return_address(0);
  return guarded([&]() -> int {
    if (auto refused = refuse_caller()) return *refused;
    // "removeing": spelled as the log lines that callers match have it.
    return remove_in_bulk(addon, "failed to remove all user protect policy: ",
                          {all_users("when removeing all user protect policy")},
                          caller_operation(caller, "remove_all_user_protect", {}));
  });
}

int trelis_scene_box_remove_all_policy(const AddonInfo* addon) {
  const void* caller = __builtin_return_address(0);
  return guarded([&]() -> int {
    if (auto refused = refuse_caller()) return *refused;
    return remove_in_bulk(addon, "failed to remove all policy: ",
                          {all_boxes("when removing all boxes of all policy"),
                           all_users("when removing all user protect of all policy")},
                          caller_operation(caller, "remove_all_policy", {}));
  });
}

int trelis_scene_box_remove_all_policy_for_user(const char* user, const AddonInfo* addon) {
  const void* caller = __builtin_return_address(0);
  return guarded([&]() -> int {
    if (auto refused = refuse_caller()) return *refused;
    if (user == nullptr) return kInvalidParam;
    auto name = c_string_text(user);
    if (!name) return result_code(name.error());
    if (auto refused = refuse_invalid_name("user name", *name)) return *refused;
    const std::string shown = escape_control_characters(*name);
    return remove_in_bulk(
        addon, "failed to remove all policy for user " + shown + ": ",
        {{"when removing boxes of policy for user " + shown,
          [&](Policy& p) { return clear_box_list(p, *name); }},
         {"when removing user protect of policy for user " + shown,
          [&](Policy& p) { return edit_user_protect(UserProtectEdit::Remove, p, *name); }}},
        caller_operation(caller, "remove_all_policy_for_user", {*name}));
  });
}

}  // extern "C"
