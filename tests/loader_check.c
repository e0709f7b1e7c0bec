/* Prints the path the dynamic loader loaded the interpreter library from. Built without RPATH,
 * like an installed program, so only the system's library directories can provide it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>

#include "sync/interpreter_api.h"

int main(void) {
  Dl_info info;
  if (dladdr((void*)&deployPolicy, &info) == 0 || info.dli_fname == NULL) return 1;
  puts(info.dli_fname);
  return 0;
}
