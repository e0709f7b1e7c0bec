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

#ifdef __cplusplus
}
#endif

#endif /* TRELIS_SCENE_BOXCTL_H */
