// trelis-cancel-probe: cancels a thread of its own in the middle of a library edit and shows that
// the process lives on and the thread let go of what it held.
//
//   trelis-cancel-probe waiting   the thread is cancelled while it waits for the scene lock
//   trelis-cancel-probe holding   the thread is cancelled while it holds the lock, inside the
//                                 plug-in manager's merge (held by the test)
//
// The edit is trelis_scene_box_set_module_status(1) with sync 1. Prints "cancelled" when the
// thread ended by cancellation, then "descriptors <before> <after>" (open file descriptors of the
// process before the thread started and after it ended); exit status 0.
#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "trelis_scene_boxctl.h"

namespace {

void* edit(void*) {
  AddonInfo addon{"sm", 1};
  trelis_scene_box_set_module_status(1, &addon);
  return nullptr;
}

long open_descriptors() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                       std::filesystem::directory_iterator{});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || (std::strcmp(argv[1], "waiting") != 0 && std::strcmp(argv[1], "holding") != 0)) {
    std::fputs("usage: trelis-cancel-probe waiting|holding\n", stderr);
    return 2;
  }
  const long before = open_descriptors();
  pthread_t thread;
  if (pthread_create(&thread, nullptr, edit, nullptr) != 0) return 1;
  if (std::strcmp(argv[1], "holding") == 0) {
    while (!std::filesystem::exists("/etc/standin/trelis2_scene_plugin_merge_policy.held")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  pthread_cancel(thread);
  void* result = nullptr;
  pthread_join(thread, &result);
  std::printf("%s\n", result == PTHREAD_CANCELED ? "cancelled" : "not cancelled");
  std::printf("descriptors %ld %ld\n", before, open_descriptors());
  return 0;
}
