/* A permitted box program of a device, built against the installed header and pkg-config file:
 * hides a user's box and protects a user, deploying each change as the system decides
 * (TRELIS_SCENE_BOX_SYNC_AUTO). Prints one line per call, "<call>: <result code>", and exits 0
 * only when every call returned TRELIS_SCENE_BOX_OK. Run by scripts/target-root-test.sh.
 *
 *   box-client hide USER BOX | protect USER ... */
#include <stdio.h>
#include <string.h>
#include <trelis_scene_boxctl.h>

static int usage(void) {
  fprintf(stderr, "usage: box-client hide USER BOX | protect USER ...\n");
  return 2;
}

int main(int argc, char** argv) {
  AddonInfo addon = {"sm", TRELIS_SCENE_BOX_SYNC_AUTO};
  int failed = 0;
  if (argc < 2) return usage();
  for (int i = 1; i < argc;) {
    int rc;
    if (strcmp(argv[i], "hide") == 0 && i + 2 < argc) {
      rc = trelis_scene_box_set_attr(argv[i + 1], argv[i + 2], 1, &addon);
      printf("hide %s %s: %d\n", argv[i + 1], argv[i + 2], rc);
      i += 3;
    } else if (strcmp(argv[i], "protect") == 0 && i + 1 < argc) {
      rc = trelis_scene_box_add_user_protect(argv[i + 1], &addon);
      printf("protect %s: %d\n", argv[i + 1], rc);
      i += 2;
    } else {
      return usage();
    }
    if (rc != TRELIS_SCENE_BOX_OK) failed = 1;
  }
  return failed;
}
