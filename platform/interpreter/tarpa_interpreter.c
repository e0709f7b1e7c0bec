/* Stand-in interpreter: records each call in /etc/standin/interpreter.journal and answers what
 * /etc/standin/interpreter.results scripts for the function (0 by default). */
#include "sync/interpreter_api.h"

#include <stdio.h>

#include "standin_journal.h"

#define JOURNAL "interpreter.journal"
#define RESULTS "interpreter.results"

int compileInitPolicy(void) {
  standin_record(JOURNAL, "compileInitPolicy");
  return standin_result(RESULTS, "compileInitPolicy");
}

int deployPolicy(void) {
  standin_record(JOURNAL, "deployPolicy");
  return standin_result(RESULTS, "deployPolicy");
}

int compileSectionPolicy(const char *scene, const char *section) {
  char line[1024];
  /* The journal line carries the arguments, e.g. "compileSectionPolicy ty base". The result is
     looked up by the bare function name, so every section gets the same scripted answer. */
  snprintf(line, sizeof line, "compileSectionPolicy %s %s", scene, section);
  standin_record(JOURNAL, line);
  return standin_result(RESULTS, "compileSectionPolicy");
}

int modifyDynamicVariable(const char *scene, const char *name, unsigned char value) {
  char line[1024];
  /* The value is recorded in decimal, e.g. "modifyDynamicVariable sm name 1". */
  snprintf(line, sizeof line, "modifyDynamicVariable %s %s %d", scene, name, value);
  standin_record(JOURNAL, line);
  return standin_result(RESULTS, "modifyDynamicVariable");
}
