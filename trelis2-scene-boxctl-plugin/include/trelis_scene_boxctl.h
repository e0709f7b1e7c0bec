/* The box-scene control library: query and change the box module, users' boxes and protected
 * users. Every function returns an int: the answer of a query or 0 for a done edit, else a
 * result code (negative for a classified failure, 1 for any other failure). */
#ifndef TRELIS_SCENE_BOXCTL_H
#define TRELIS_SCENE_BOXCTL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TRELIS_SCENE_BOXCTL_API __attribute__((visibility("default")))

/* Passed by pointer to every function; owned by the caller and only read during the call. */
typedef struct AddonInfo {
  const char *scene; /* scene name; not read by the library */
  uint32_t sync;     /* commit mode: 1 save only, 2 full deployment, anything else automatic */
} AddonInfo;

/* The status of the box module as the running system sees it: 0 when the kernel framework is
 * not active, else the configured status; -100 when it cannot be read. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_get_module_status(const AddonInfo *addon);

/* The configured status of the box module: 0 off, 1 on, 2 on with authorisation; -100 when the
 * scene document cannot be read or holds no box module. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_get_module_status_from_conf(const AddonInfo *addon);

/* Switches the box module: 0 off, 1 on, 2 on with authorisation, 3 on with notice. Saves the
 * scene, compiles and deploys it according to addon->sync. 0 on success; 1 for a status of 4 or
 * more; -1 for a null addon. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_set_module_status(int status, const AddonInfo *addon);

/* The functions below serve only the permitted box programs: any other caller gets -4 (-100 when
 * the check itself fails). A null string argument gives -1, a string that is not UTF-8 gives 1.
 * Editing functions return 0 and commit the scene according to addon->sync; a null addon gives
 * -1. User and box names that enter the scene must not be empty, ".", "..", nor hold "/", a
 * double quote or a control character (-1). */

/* The hide attribute of the user's box (1 hidden, 0 visible); -3 when it is not listed or the
 * list cannot be read. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_get_attr(const char *user, const char *box,
                                                      const AddonInfo *addon);

/* Sets the hide attribute (0 or 1, else -1) of the user's box, adding the box when it is not
 * listed; -2 when it already has that attribute. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_set_attr(const char *user, const char *box, int attr,
                                                      const AddonInfo *addon);

/* Removes the user's box from the list; -3 when it is not listed. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_remove_box(const char *user, const char *box,
                                                        const AddonInfo *addon);

/* Protects the user (a listed user stays listed once). -100 when the scene cannot be loaded. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_add_user_protect(const char *user,
                                                              const AddonInfo *addon);

/* Stops protecting the user (an unlisted user is no error). -100 when the scene cannot be
 * loaded. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_remove_user_protect(const char *user,
                                                                 const AddonInfo *addon);

/* 1 when the user is protected, 0 when not; -3 without a protected-user list, -100 for other
 * failures. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_is_user_protected(const char *user,
                                                               const AddonInfo *addon);

/* Removes every box. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_remove_all_box(const AddonInfo *addon);

/* Removes every box of the user. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_remove_all_box_for_user(const char *user,
                                                                     const AddonInfo *addon);

/* Removes every protected user. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_remove_all_user_protect(const AddonInfo *addon);

/* Removes every box and every protected user. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_remove_all_policy(const AddonInfo *addon);

/* Removes every box of the user and stops protecting the user. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_remove_all_policy_for_user(const char *user,
                                                                        const AddonInfo *addon);

#ifdef __cplusplus
}
#endif

#endif /* TRELIS_SCENE_BOXCTL_H */
