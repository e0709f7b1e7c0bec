/* A plug-in manager library without the merge function. */
int trelis_scene_pluginmgr_version(void) { return 0; }
