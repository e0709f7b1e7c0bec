#include "standin_journal.h"

#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define STANDIN_DIR "/etc/standin/"

void standin_record(const char* journal, const char* line) {
  char path[256];
  snprintf(path, sizeof path, STANDIN_DIR "%s", journal);
  FILE* f = fopen(path, "a");
  if (f == NULL) return;
  fprintf(f, "%s\n", line);
  fclose(f);
}

int standin_result(const char* results, const char* function) {
  char path[256];
  snprintf(path, sizeof path, STANDIN_DIR "%s", results);
  FILE* f = fopen(path, "r");
  if (f == NULL) return 0;
  char name[128];
  int value = 0, result = 0;
  /* The first pair whose name equals `function` wins. For "deployPolicy 3" then "compileInitPolicy
     -2", asking for compileInitPolicy gives -2. */
  while (fscanf(f, "%127s %d", name, &value) == 2) {
    if (strcmp(name, function) == 0) {
      result = value;
      break;
    }
  }
  fclose(f);
  return result;
}

void standin_pause(const char* function) {
  char hold[256];
  char held[256];
  snprintf(hold, sizeof hold, STANDIN_DIR "%s.hold", function);
  snprintf(held, sizeof held, STANDIN_DIR "%s.held", function);
  if (access(hold, F_OK) != 0) return;
  /* The held file tells the test that the process has reached the pause; polling then runs every
     10 ms. */
  FILE* f = fopen(held, "w");
  if (f != NULL) fclose(f);
  const struct timespec interval = {0, 10 * 1000 * 1000};
  while (access(hold, F_OK) == 0) nanosleep(&interval, NULL);
  unlink(held);
}
