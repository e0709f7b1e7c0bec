// A C++ program of an application developer: the header's constants and functions as they are
// installed. Built and linked by installed_header_test.sh; never run.
#include <trelis_scene_boxctl.h>

#include <cstdio>

// These static_asserts check the same constants as the C program, but against the negative values
// directly, and they also pin the module statuses and sync modes.
static_assert(TRELIS_SCENE_BOX_OK == 0 && TRELIS_SCENE_BOX_ERR_OTHER == 1, "success and other");
static_assert(TRELIS_SCENE_BOX_ERR_INVALID == -1 && TRELIS_SCENE_BOX_ERR_EXISTS == -2 &&
                  TRELIS_SCENE_BOX_ERR_NOT_FOUND == -3 && TRELIS_SCENE_BOX_ERR_NOT_PERMITTED == -4,
              "argument, value and caller codes");
static_assert(TRELIS_SCENE_BOX_ERR_DEPLOY == -10 &&
                  TRELIS_SCENE_BOX_ERR_PLUGIN_MANAGER_LOAD == -15 &&
                  TRELIS_SCENE_BOX_ERR_PLUGIN_MANAGER_SYMBOL == -16 &&
                  TRELIS_SCENE_BOX_ERR_PLUGIN_MERGE == -17 &&
                  TRELIS_SCENE_BOX_ERR_UNAVAILABLE == -100,
              "deployment and availability codes");
// The macro must hold for -10 and -17 and fail for -4 and -18; a change to its range breaks the
// build here.
static_assert(TRELIS_SCENE_BOX_SAVED_NOT_DEPLOYED(-10) &&
                  TRELIS_SCENE_BOX_SAVED_NOT_DEPLOYED(-17) &&
                  !TRELIS_SCENE_BOX_SAVED_NOT_DEPLOYED(-4) &&
                  !TRELIS_SCENE_BOX_SAVED_NOT_DEPLOYED(-18),
              "saved but not deployed");
static_assert(TRELIS_SCENE_BOX_MODULE_OFF == 0 && TRELIS_SCENE_BOX_MODULE_ON == 1 &&
                  TRELIS_SCENE_BOX_MODULE_AUTHORIZE == 2 && TRELIS_SCENE_BOX_MODULE_NOTICE == 3,
              "module statuses");
static_assert(TRELIS_SCENE_BOX_SYNC_AUTO == 0 && TRELIS_SCENE_BOX_SYNC_SAVE_ONLY == 1 &&
                  TRELIS_SCENE_BOX_SYNC_FULL == 2,
              "sync modes");

int main() {
  // Automatic sync is used, so a failed deployment can leave the edit saved but not deployed.
  AddonInfo addon{"sm", TRELIS_SCENE_BOX_SYNC_AUTO};
  int code = trelis_scene_box_add_user_protect("alice", &addon);
  // This message is printed only for a code in the macro's saved-not-deployed set.
  if (TRELIS_SCENE_BOX_SAVED_NOT_DEPLOYED(code)) std::puts("saved; deploys with the next start");
  const trelis_scene_box_result_description description = trelis_scene_box_describe_result(code);
  std::printf("%s: %s\n", description.name, description.meaning);
  // The query passes a null addon, and only a return of exactly 1 counts as protected.
  if (trelis_scene_box_is_user_protected("alice", nullptr) == 1) std::puts("alice is protected");
  // The exit code follows only the result of add_user_protect.
  return code == TRELIS_SCENE_BOX_OK ? 0 : 1;
}
