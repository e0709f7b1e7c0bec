// The exported box functions: read and set a box's hide attribute, remove a box.
#include <algorithm>

#include "boxctl/boxes/box_list.hpp"
#include "document/scene_paths.hpp"
#include "lib/caller_operation.hpp"
#include "lib/export_frame.hpp"
#include "lib/name_check.hpp"
#include "lib/result_code.hpp"
#include "log/syslog_writer.hpp"
#include "sync/scene_edit.hpp"
#include "trelis_scene_boxctl.h"

using namespace trelis;

namespace {

struct BoxNames {
  std::string user;
  std::string box;
};

// The user name, then the box name, as text (see c_string_text).
[[nodiscard]] Result<BoxNames> box_names(const char* user, const char* box) {
  // Stops at the first name that does not decode, so a bad user name is reported even when the box
  // name is bad too.
  auto username = c_string_text(user);
  if (!username) return std::unexpected(std::move(username.error()));
  auto box_name = c_string_text(box);
  if (!box_name) return std::unexpected(std::move(box_name.error()));
  return BoxNames{std::move(*username), std::move(*box_name)};
}

}  // namespace

extern "C" {

// Answers from the box list alone, with no name validation, no addon and no scene edit. Returns 1
// for a hidden box, 0 for a shown one, and kNotFound when the box is absent or the list cannot be
// read.
int trelis_scene_box_get_attr(const char* user, const char* box, const AddonInfo* /*addon*/) {
  return guarded([&]() -> int {
    if (auto refused = refuse_caller()) return *refused;
    if (user == nullptr || box == nullptr) return kInvalidParam;
    auto names = box_names(user, box);
    if (!names) return query_failure(names.error());
    auto list = read_box_list();
    if (!list) {
      // A list that cannot be read is logged and answered as not found, not as an error.
      log_message(LogLevel::Info, "failed to get box list: " + list.error().detailed());
      return kNotFound;
    }
    // Both names must match exactly; the first matching item decides.
    auto found = std::find_if(list->begin(), list->end(), [&](const BoxItem& item) {
      return item.username == names->user && item.box_name == names->box;
    });
    if (found == list->end()) return kNotFound;
    return found->hide ? 1 : 0;
  });
}

int trelis_scene_box_set_attr(const char* user, const char* box, int attr, const AddonInfo* addon) {
  // Taken here, outside the lambda, where it is an address in the code that called this export;
  // inside the lambda it would point into guarded. It names the caller in the journal operation.
  const void* caller = __builtin_return_address(0);
  return guarded([&]() -> int {
    if (auto refused = refuse_caller()) return *refused;
    if (user == nullptr || box == nullptr) return kInvalidParam;
    if (attr != 0 && attr != 1) {
      log_message(LogLevel::Info, "invalid box attr: " + std::to_string(attr));
      return kInvalidParam;
    }
    auto names = box_names(user, box);
    if (!names) return result_code(names.error());
    // Names are validated before the addon is checked, so an invalid name is refused even with a
    // null addon.
    if (auto refused = refuse_invalid_name("user name", names->user)) return *refused;
    if (auto refused = refuse_invalid_name("box name", names->box)) return *refused;
    if (addon == nullptr) return refuse_null_addon();
    // The journal operation records the caller, the verb and its arguments, with attr as its
    // decimal text.
    auto scene = SceneEdit::begin(
        paths::kSceneDocument,
        caller_operation(caller, "set_attr", {names->user, names->box, std::to_string(attr)}));
    if (!scene) return result_code(scene.error());
    const BoxItem entry{names->user, names->box, attr == 1};
    // One commit applies the edit to the scene's policy and passes addon->sync; a failure carries
    // the given context into the result code.
    return result_code(scene->commit(
        addon->sync, BoxModuleChange::Variables,
        [&](Policy& policy) { return set_box_attr(policy, entry); }, "when updating box list"));
  });
}

// Follows set_attr's order of checks, without the attribute, and removes the user's box entry in
// one commit.
int trelis_scene_box_remove_box(const char* user, const char* box, const AddonInfo* addon) {
  const void* caller = __builtin_return_address(0);
  return guarded([&]() -> int {
    if (auto refused = refuse_caller()) return *refused;
    if (user == nullptr || box == nullptr) return kInvalidParam;
    auto names = box_names(user, box);
    if (!names) return result_code(names.error());
    // A name the scene cannot hold is not there to remove: answered at once, like an add.
    if (auto refused = refuse_invalid_name("user name", names->user)) return *refused;
    if (auto refused = refuse_invalid_name("box name", names->box)) return *refused;
    if (addon == nullptr) return refuse_null_addon();
    auto scene = SceneEdit::begin(
        paths::kSceneDocument, caller_operation(caller, "remove_box", {names->user, names->box}));
    if (!scene) return result_code(scene.error());
    return result_code(scene->commit(
        addon->sync, BoxModuleChange::Variables,
        [&](Policy& policy) { return remove_box_entry(policy, names->user, names->box); },
        "when removing box"));
  });
}

}  // extern "C"
