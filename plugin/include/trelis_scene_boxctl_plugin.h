/* The box-scene plug-in for the scene plug-in manager host. Each operation takes the request
 * dictionary `params` and the addon dictionary `addon` (both "a{sv}", only read) and returns a
 * new floating "a{sv}" reply owned by the host: "code" (int32), "message" (string) and, for a
 * successful query, "data" (a variant). Operations never return NULL: every problem is a reply. */
#ifndef TRELIS_SCENE_BOXCTL_PLUGIN_H
#define TRELIS_SCENE_BOXCTL_PLUGIN_H

#include <glib.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TRELIS_PLUGIN_API __attribute__((visibility("default")))

/* The reply codes of the plug-in's own checks of a request's addon dictionary. A request that
 * misses a parameter is answered TRELIS_SCENE_BOX_ERR_INVALID (-1); every other code is the
 * library's result (trelis_scene_boxctl.h), or TRELIS_SCENE_BOX_ERR_UNAVAILABLE (-100, "unknow
 * error") for a failure of no known kind. */
enum trelis_scene_plugin_addon_error {
  TRELIS_SCENE_PLUGIN_ERR_ADDON = -14,        /* no "a{sv}" addon dictionary */
  TRELIS_SCENE_PLUGIN_ERR_SCENE = -18,        /* no "scene" string */
  TRELIS_SCENE_PLUGIN_ERR_SYNC = -19,         /* no "sync" uint32 */
  TRELIS_SCENE_PLUGIN_ERR_UNKNOWN_SCENE = -20 /* a scene other than "ty" and "sm" */
};

/* "data": the module status (int32) as the running system sees it. */
TRELIS_PLUGIN_API GVariant* trelis_scene_plugin_boxctl_get_module_status(GVariant* params,
                                                                         GVariant* addon);
/* "data": the configured module status (int32). */
TRELIS_PLUGIN_API GVariant* trelis_scene_plugin_boxctl_get_module_status_from_conf(GVariant* params,
                                                                                   GVariant* addon);
/* "param1" (int32): the status to set. */
TRELIS_PLUGIN_API GVariant* trelis_scene_plugin_boxctl_set_module_status(GVariant* params,
                                                                         GVariant* addon);
/* "param1", "param2" (strings): user and box; "data": the hide attribute (int32). */
TRELIS_PLUGIN_API GVariant* trelis_scene_plugin_boxctl_get_attr(GVariant* params, GVariant* addon);
/* "param1", "param2" (strings): user and box; "param3" (int32): the hide attribute, 0 or 1. */
TRELIS_PLUGIN_API GVariant* trelis_scene_plugin_boxctl_set_attr(GVariant* params, GVariant* addon);
/* "param1", "param2" (strings): user and box. */
TRELIS_PLUGIN_API GVariant* trelis_scene_plugin_boxctl_remove_box(GVariant* params,
                                                                  GVariant* addon);
/* "param1" (string): the user. */
TRELIS_PLUGIN_API GVariant* trelis_scene_plugin_boxctl_add_user_protect(GVariant* params,
                                                                        GVariant* addon);
/* "param1" (string): the user. */
TRELIS_PLUGIN_API GVariant* trelis_scene_plugin_boxctl_remove_user_protect(GVariant* params,
                                                                           GVariant* addon);
/* "param1" (string): the user; "data": whether the user is protected (boolean). */
TRELIS_PLUGIN_API GVariant* trelis_scene_plugin_boxctl_is_user_protected(GVariant* params,
                                                                         GVariant* addon);
/* No parameters. */
TRELIS_PLUGIN_API GVariant* trelis_scene_plugin_boxctl_remove_all_box(GVariant* params,
                                                                      GVariant* addon);
/* "param1" (string): the user. */
TRELIS_PLUGIN_API GVariant* trelis_scene_plugin_boxctl_remove_all_box_for_user(GVariant* params,
                                                                               GVariant* addon);
/* No parameters. */
TRELIS_PLUGIN_API GVariant* trelis_scene_plugin_boxctl_remove_all_user_protect(GVariant* params,
                                                                               GVariant* addon);
/* No parameters. */
TRELIS_PLUGIN_API GVariant* trelis_scene_plugin_boxctl_remove_all_policy(GVariant* params,
                                                                         GVariant* addon);
/* "param1" (string): the user. */
TRELIS_PLUGIN_API GVariant* trelis_scene_plugin_boxctl_remove_all_policy_for_user(GVariant* params,
                                                                                  GVariant* addon);

#ifdef __cplusplus
}
#endif

#endif /* TRELIS_SCENE_BOXCTL_PLUGIN_H */
