// load-scene: loads the scene document at PATH with the library's reader (load_policy: the file
// read whole, padded, and parsed where it lies into the document's model) and exits. Timed as a
// fresh process against parse-json-dom on the same file.
//
//   load-scene PATH
//
// Exit status 0 when the document loaded, 1 with the error otherwise, 2 for a usage error.
#include <cstdio>

#include "document/policy_json.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: load-scene PATH\n");
    return 2;
  }
  auto policy = trelis::load_policy(argv[1]);
  if (!policy) {
    std::fprintf(stderr, "load-scene: %s\n", policy.error().joined().c_str());
    return 1;
  }
  return 0;
}
