// trelis-temporary-watch-probe: watches directories for new files and tries to open each one for
// writing as soon as it appears, as the user it runs as (a writer that kept such a descriptor
// could change the file after it is put in place).
//
//   trelis-temporary-watch-probe STOP_FILE DIRECTORY...
//
// Runs until STOP_FILE exists, then prints "created <n>" (files that appeared) and one line
// "opened <path>" for every file it could open; exit status 0.
#include <sys/inotify.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: trelis-temporary-watch-probe STOP_FILE DIRECTORY...\n", stderr);
    return 2;
  }
  int watcher = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watcher < 0) return 1;
  std::map<int, std::string> directories;
  for (int i = 2; i < argc; ++i) {
    int wd = inotify_add_watch(watcher, argv[i], IN_CREATE);
    if (wd < 0) {
      std::perror(argv[i]);
      return 1;
    }
    directories[wd] = argv[i];
  }
  std::size_t created = 0;
  std::vector<std::string> opened;
  alignas(inotify_event) char buffer[64 * 1024];
  while (!std::filesystem::exists(argv[1])) {
    pollfd ready{watcher, POLLIN, 0};
    if (poll(&ready, 1, 20) <= 0) continue;
    ssize_t n = read(watcher, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->len == 0) continue;
      ++created;
      std::string path = directories[event->wd] + "/" + event->name;
      int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
      if (fd >= 0) {
        opened.push_back(path);
        close(fd);
      }
    }
  }
  std::printf("created %zu\n", created);
  for (const std::string& path : opened) std::printf("opened %s\n", path.c_str());
  return 0;
}
