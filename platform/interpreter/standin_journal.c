#include "standin_journal.h"

#include <stdio.h>
#include <string.h>

#define STANDIN_DIR "/etc/standin/"

void standin_record(const char *journal, const char *line) {
  char path[256];
  snprintf(path, sizeof path, STANDIN_DIR "%s", journal);
  FILE *f = fopen(path, "a");
  if (f == NULL) return;
  fprintf(f, "%s\n", line);
  fclose(f);
}

int standin_result(const char *results, const char *function) {
  char path[256];
  snprintf(path, sizeof path, STANDIN_DIR "%s", results);
  FILE *f = fopen(path, "r");
  if (f == NULL) return 0;
  char name[128];
  int value = 0, result = 0;
  while (fscanf(f, "%127s %d", name, &value) == 2) {
    if (strcmp(name, function) == 0) {
      result = value;
      break;
    }
  }
  fclose(f);
  return result;
}
