/* A plug-in manager library whose merge function needs a symbol that none of its dependencies
 * provides: it loads with lazy binding and fails at the first call. */
int trelis_scene_pluginmgr_missing_helper(const char* scene);

int trelis2_scene_plugin_merge_policy(const char* scene) {
  return trelis_scene_pluginmgr_missing_helper(scene);
}
