// trelis-cancel-probe: a caller of the library whose threads are cancelled, or whose process
// forks, in the middle of an edit; it shows that the process lives on and that nothing the edit
// held is kept.
//
//   trelis-cancel-probe waiting      a thread is cancelled while it waits for the scene lock
//   trelis-cancel-probe holding      a thread is cancelled while it holds the lock, inside the
//                                    plug-in manager's merge (held by the test, released by the
//                                    probe)
//   trelis-cancel-probe close        a thread is cancelled from inside the close(2) of the lock
//   trelis-cancel-probe random N     N threads, each cancelled at a random moment of an edit
//   trelis-cancel-probe fork         the process forks while a thread holds the lock inside the
//                                    merge (held by the test, released by the probe); the child
//                                    sleeps
//   trelis-cancel-probe waited       a thread waits for the scene lock, which the probe itself
//                                    holds for a moment, and is not cancelled
//
// "async" after waiting, holding or waited runs the thread with the asynchronous cancellation
// type; it must end, or come back from the library, with that type still its own.
//
// The edits add and remove the protected user "probe" (sync 1); "waiting", "holding" and
// "waited" switch the module on. After every thread it checks that the process has as many
// descriptors open as before, that no temporary file is left beside the scene document and the
// policy text, that the scene lock is free (but in "waiting", where the test's other editor holds
// it), and (random) that each file is wholly one of the two versions an edit leaves. It prints
// "cancelled" or "not cancelled" for the single-thread modes, "rounds N cancelled C" for random,
// "lock free" or "lock held" for fork, then "ok" or the first problem, one per line; exit status
// 0 when everything held.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "trelis_scene_boxctl.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kScene = "/etc/trelis-scene/scene/qel_boxctl.json";
constexpr const char* kPolicyText = "/etc/trelis-scene/policy/qel_boxctl.policy";
constexpr const char* kLock = "/run/trelis-scene/scene.lock";
constexpr const char* kHold = "/etc/standin/trelis2_scene_plugin_merge_policy.hold";
constexpr const char* kHeld = "/etc/standin/trelis2_scene_plugin_merge_policy.held";

std::atomic<bool> cancel_at_lock_close{false};
// The cancellation type the single threads run with, and the one a thread had as it ended.
int caller_type = PTHREAD_CANCEL_DEFERRED;
std::atomic<int> type_at_end{-1};

std::string read_whole(const char* path) {
  std::string content;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return content;
  char buffer[1 << 16];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    content.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return content;
}

long open_descriptors() {
  return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
}

bool is_lock(int fd) {
  std::error_code ignored;
  return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ignored) == kLock;
}

void* add_user(void*) {
  AddonInfo addon{"sm", 1};
  trelis_scene_box_add_user_protect("probe", &addon);
  pthread_testcancel();  // the caller's next cancellation point
  return nullptr;
}

void* remove_user(void*) {
  AddonInfo addon{"sm", 1};
  trelis_scene_box_remove_user_protect("probe", &addon);
  pthread_testcancel();
  return nullptr;
}

void note_type_at_end(void*) {
  int type = -1;
  pthread_setcanceltype(caller_type, &type);
  type_at_end = type;
}

void* switch_module_on(void*) {
  pthread_setcanceltype(caller_type, nullptr);
  pthread_cleanup_push(note_type_at_end, nullptr);
  AddonInfo addon{"sm", 1};
  trelis_scene_box_set_module_status(1, &addon);
  pthread_testcancel();
  pthread_cleanup_pop(1);
  return nullptr;
}

// What a thread left behind; empty when nothing. The lock is checked unless another editor of
// the test holds it.
std::string leftovers(long descriptors_before, bool check_lock = true) {
  if (open_descriptors() != descriptors_before) {
    return "descriptors " + std::to_string(descriptors_before) + " -> " +
           std::to_string(open_descriptors());
  }
  for (const char* dir : {"/etc/trelis-scene/scene", "/etc/trelis-scene/policy"}) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().filename().string().find(".tmp") != std::string::npos)
        return "temporary file left: " + entry.path().string();
    }
  }
  int fd = check_lock ? ::open(kLock, O_RDWR | O_CLOEXEC) : -1;
  if (fd < 0) return "";  // not checked, or no editor made it yet
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free ? "" : "the scene lock is held";
}

bool joined_cancelled(pthread_t thread) {
  void* result = nullptr;
  pthread_join(thread, &result);
  return result == PTHREAD_CANCELED;
}

void wait_for(const char* path) {
  while (!fs::exists(path)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Takes the scene lock as another editor would (made by a first edit), or -1.
int take_scene_lock() {
  AddonInfo addon{"sm", 1};
  if (trelis_scene_box_remove_user_protect("probe", &addon) != 0) return -1;
  int fd = ::open(kLock, O_RDWR | O_CLOEXEC);
  if (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int single(const std::string& mode) {
  const long before = open_descriptors();
  const int lock = mode == "waited" ? take_scene_lock() : -1;
  if (mode == "waited" && lock < 0) return 1;
  pthread_t thread;
  if (mode == "close") cancel_at_lock_close = true;
  if (pthread_create(&thread, nullptr, switch_module_on, nullptr) != 0) return 1;
  if (mode == "holding") {
    wait_for(kHeld);
    pthread_cancel(thread);
    ::unlink(kHold);  // lets the merge go on
  } else if (mode == "waiting") {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    pthread_cancel(thread);
  } else if (mode == "waited") {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::close(lock);
  }
  std::printf("%s\n", joined_cancelled(thread) ? "cancelled" : "not cancelled");
  std::string problem = leftovers(before, mode != "waiting");
  if (problem.empty() && type_at_end != caller_type)
    problem = "the thread's cancellation type changed to " + std::to_string(type_at_end);
  std::printf("%s\n", problem.empty() ? "ok" : problem.c_str());
  return problem.empty() ? 0 : 1;
}

int random_rounds(int rounds) {
  // Two edits make the two versions of each file that every later edit leaves.
  AddonInfo addon{"sm", 1};
  if (trelis_scene_box_add_user_protect("probe", &addon) != 0) return 1;
  const std::string with_user = read_whole(kScene), text_with_user = read_whole(kPolicyText);
  auto started = std::chrono::steady_clock::now();
  if (trelis_scene_box_remove_user_protect("probe", &addon) != 0) return 1;
  const auto edit_time = std::chrono::steady_clock::now() - started;
  const std::string without_user = read_whole(kScene);
  const std::string text_without_user = read_whole(kPolicyText);

  std::mt19937_64 rng{std::random_device{}()};
  std::uniform_int_distribution<long> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(edit_time).count());
  const long before = open_descriptors();
  int cancelled = 0;
  for (int round = 0; round < rounds; ++round) {
    pthread_t thread;
    const bool has_user = read_whole(kScene) == with_user;
    if (pthread_create(&thread, nullptr, has_user ? remove_user : add_user, nullptr) != 0) return 1;
    std::this_thread::sleep_for(std::chrono::microseconds(moment(rng)));
    pthread_cancel(thread);
    cancelled += joined_cancelled(thread) ? 1 : 0;
    std::string problem = leftovers(before);
    const std::string scene = read_whole(kScene), text = read_whole(kPolicyText);
    if (problem.empty() && scene != with_user && scene != without_user)
      problem = "the scene is neither version";
    if (problem.empty() && text != text_with_user && text != text_without_user)
      problem = "the policy text is neither version";
    if (problem.empty() && (scene == with_user) != (text == text_with_user))
      problem = "the scene and the policy text differ in version";
    if (!problem.empty()) {
      std::printf("round %d: %s\n", round, problem.c_str());
      return 1;
    }
  }
  std::printf("rounds %d cancelled %d\nok\n", rounds, cancelled);
  return 0;
}

int fork_while_held() {
  const long before = open_descriptors();
  pthread_t thread;
  if (pthread_create(&thread, nullptr, switch_module_on, nullptr) != 0) return 1;
  wait_for(kHeld);
  pid_t child = fork();
  if (child == 0) {
    ::sleep(60);
    _exit(0);
  }
  ::unlink(kHold);
  joined_cancelled(thread);
  std::string problem = leftovers(before);
  std::printf("%s\n", problem == "the scene lock is held" ? "lock held" : "lock free");
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  std::printf("%s\n", problem.empty() ? "ok" : problem.c_str());
  return problem.empty() ? 0 : 1;
}

}  // namespace

// Every close(2) of the process comes here; in the mode "close", the first close of the scene
// lock cancels the thread that closes it, just before the descriptor goes.
extern "C" __attribute__((visibility("default"))) int close(int fd) {
  static auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "close"));
  if (cancel_at_lock_close && is_lock(fd) && cancel_at_lock_close.exchange(false)) {
    pthread_cancel(pthread_self());
  }
  return real(fd);
}

int main(int argc, char** argv) {
  const std::string mode = argc >= 2 ? argv[1] : "";
  const bool async = argc == 3 && std::strcmp(argv[2], "async") == 0;
  if (async) caller_type = PTHREAD_CANCEL_ASYNCHRONOUS;
  if ((argc == 2 || async) && (mode == "waiting" || mode == "holding" || mode == "waited"))
    return single(mode);
  if (argc == 2 && mode == "close") return single(mode);
  if (argc == 3 && mode == "random") return random_rounds(std::atoi(argv[2]));
  if (argc == 2 && mode == "fork") return fork_while_held();
  std::fputs("usage: trelis-cancel-probe waiting|holding|waited [async] | close|fork|random N\n",
             stderr);
  return 2;
}
