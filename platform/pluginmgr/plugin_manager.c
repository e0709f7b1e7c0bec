/* Stand-in plug-in manager: records each merge in /etc/standin/pluginmgr.journal and answers
 * what /etc/standin/pluginmgr.results scripts (0 by default); a test can hold a merge part way
 * (standin_pause). */
#include <stdio.h>

#include "standin_journal.h"

int trelis2_scene_plugin_merge_policy(const char* scene) {
  standin_pause("trelis2_scene_plugin_merge_policy");
  char line[1024];
  snprintf(line, sizeof line, "trelis2_scene_plugin_merge_policy %s", scene);
  standin_record("pluginmgr.journal", line);
  return standin_result("pluginmgr.results", "trelis2_scene_plugin_merge_policy");
}
