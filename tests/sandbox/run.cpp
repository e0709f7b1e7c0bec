/*
 * Runs a program in a forked child with its standard output and error on pipes, reads both pipes
 * until each closes, then reaps the child. capture_stderr instead points this process's own
 * descriptor 2 at a temporary file while a callback runs. The pipes carry O_CLOEXEC, so the
 * executed program keeps only the ends that dup2 puts on descriptors 1 and 2.
 */
#include "run.hpp"

#include "io/fd.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trelis::testing {
namespace {

using trelis::Fd;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

struct Pipe {
  Fd read, write;
};

Pipe make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) fail("pipe2");
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// Reads both pipes until both reach end of file.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  // Both pipes are polled together, because draining one first could block while the child waits
  // to write into the other, full pipe.
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  char buf[4096];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll ignores a negative descriptor, so a retired pipe drops out, and the loop ends once
        // both are retired.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

RunResult run(const std::vector<std::string>& argv, ErrorOutput error_output) {
  if (argv.empty()) throw std::runtime_error("run: no program given");
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  Pipe out = make_pipe();
  Pipe err = make_pipe();
  pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    int null = ::open("/dev/null", O_RDONLY);
    int err_fd = err.write.get();
    int closed_pipe[2];
    if (error_output == ErrorOutput::ClosedPipe) {
      if (::pipe(closed_pipe) != 0) ::_exit(126);
      ::close(closed_pipe[0]);
      err_fd = closed_pipe[1];
    }
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(out.write.get(), 1) < 0 || ::dup2(err_fd, 2) < 0)
      ::_exit(126);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  // The parent must drop its write ends, because drain sees end of file only when no write end is
  // open anywhere.
  out.write.reset();
  err.write.reset();

  RunResult result;
  drain(out.read.get(), err.read.get(), result.out, result.err);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) fail("waitpid");
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

std::string capture_stderr(const std::function<void()>& body) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) fail("tmpfile");
  // Flushing first keeps text already buffered for the old standard error out of the capture.
  std::fflush(stderr);
  int saved = ::dup(2);
  if (saved < 0 || ::dup2(::fileno(file), 2) < 0) {
    std::fclose(file);
    fail("redirecting standard error");
  }
  // This flushes again, so what body left buffered lands in the file before descriptor 2 points
  // back.
  auto restore = [&] {
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
  };
  try {
    body();
  } catch (...) {
    restore();
    std::fclose(file);
    throw;
  }
  restore();
  std::string captured;
  // After the writes, the offset (shared with descriptor 2's copy) sits at the end of the file.
  std::rewind(file);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) captured.append(buf, n);
  std::fclose(file);
  return captured;
}

}  // namespace trelis::testing
