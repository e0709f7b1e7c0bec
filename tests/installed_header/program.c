/* A C99 program of an application developer: the header's constants and functions as they are
 * installed. Built and linked by installed_header_test.sh; never run. */
#include <stdio.h>
#include <trelis_scene_boxctl.h>

/* C99 has no static assertion: an array of negative size stops the compiler. */
#define EXPECT_CODE(name, value) typedef char name##_is_##value[(name) == -(value) ? 1 : -1]
/* Each EXPECT_CODE line declares an array type whose size is 1 only when the named constant equals
   the negated number, so TRELIS_SCENE_BOX_ERR_DEPLOY must be -10 here; any other value gives size
   -1 and the C99 build stops. */
EXPECT_CODE(TRELIS_SCENE_BOX_ERR_INVALID, 1);
EXPECT_CODE(TRELIS_SCENE_BOX_ERR_EXISTS, 2);
EXPECT_CODE(TRELIS_SCENE_BOX_ERR_NOT_FOUND, 3);
EXPECT_CODE(TRELIS_SCENE_BOX_ERR_NOT_PERMITTED, 4);
EXPECT_CODE(TRELIS_SCENE_BOX_ERR_DEPLOY, 10);
EXPECT_CODE(TRELIS_SCENE_BOX_ERR_PLUGIN_MANAGER_LOAD, 15);
EXPECT_CODE(TRELIS_SCENE_BOX_ERR_PLUGIN_MANAGER_SYMBOL, 16);
EXPECT_CODE(TRELIS_SCENE_BOX_ERR_PLUGIN_MERGE, 17);
EXPECT_CODE(TRELIS_SCENE_BOX_ERR_UNAVAILABLE, 100);
/* Success is 0 and ERR_OTHER is positive 1, unlike the negative codes checked above. */
typedef char ok_and_other[TRELIS_SCENE_BOX_OK == 0 && TRELIS_SCENE_BOX_ERR_OTHER == 1 ? 1 : -1];
/* The macro must accept -16 and reject -14, or this array too gets size -1. */
typedef char
    saved[TRELIS_SCENE_BOX_SAVED_NOT_DEPLOYED(-16) && !TRELIS_SCENE_BOX_SAVED_NOT_DEPLOYED(-14)
              ? 1
              : -1];

/* Only the three named codes have their own text; every other code goes to the macro, so -16 reads
   "saved, not deployed" and -14 "failed". */
static const char* meaning(int code) {
  switch (code) {
    case TRELIS_SCENE_BOX_OK:
      return "done";
    case TRELIS_SCENE_BOX_ERR_NOT_PERMITTED:
      return "this program may not edit boxes";
    case TRELIS_SCENE_BOX_ERR_EXISTS:
      return "already so";
    default:
      return TRELIS_SCENE_BOX_SAVED_NOT_DEPLOYED(code) ? "saved, not deployed" : "failed";
  }
}

int main(void) {
  AddonInfo addon = {"sm", TRELIS_SCENE_BOX_SYNC_SAVE_ONLY};
  int status = trelis_scene_box_get_module_status_from_conf(&addon);
  /* Only a module read as off is switched, with full sync, to authorize; status then holds that
     call's result instead of the read. */
  if (status == TRELIS_SCENE_BOX_MODULE_OFF) {
    addon.sync = TRELIS_SCENE_BOX_SYNC_FULL;
    status = trelis_scene_box_set_module_status(TRELIS_SCENE_BOX_MODULE_AUTHORIZE, &addon);
  }
  /* The attribute edit runs with automatic sync. */
  addon.sync = TRELIS_SCENE_BOX_SYNC_AUTO;
  int code = trelis_scene_box_set_attr("alice", "work", 1, &addon);
  struct trelis_scene_box_result_description description = trelis_scene_box_describe_result(code);
  printf("%s (%s: %s)\n", meaning(code), description.name, description.meaning);
  /* The exit code follows status alone; the set_attr code is only printed. */
  return status == TRELIS_SCENE_BOX_OK ? 0 : 1;
}
