#include "SfxStart.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>

extern char** environ;

namespace sfx {
namespace {

volatile sig_atomic_t gChild = 0;

void PassOn(int signal) {
  if (gChild > 0) ::kill(pid_t(gChild), signal);
}

// A script's interpreter is handed the program as /dev/fd/N/name, so its folder must stay open
// across the start; a compiled program is not given that descriptor.
bool IsScript(int dirFd, const char* name) {
  const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  char head[2] = {};
  const bool script = fd >= 0 && ::pread(fd, head, 2, 0) == 2 && head[0] == '#' && head[1] == '!';
  if (fd >= 0) ::close(fd);
  return script;
}

void SetHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

int StartAndWait(int dirFd, const char* name, char* const* args) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return -1;
  // Set before the fork, so that no signal in between can end the stub and leave its files.
  SetHandler(SIGINT, SIG_IGN);
  SetHandler(SIGQUIT, SIG_IGN);
  SetHandler(SIGTERM, PassOn);
  SetHandler(SIGHUP, PassOn);
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    errno = error;
    return -1;
  }
  if (child == 0) {
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGXFSZ}) SetHandler(signal, SIG_DFL);
    int error = 0;
    if (::fchdir(dirFd) != 0 || (IsScript(dirFd, name) && ::fcntl(dirFd, F_SETFD, 0) != 0))
      error = errno;
    else
      ::execveat(dirFd, name, args, environ, 0);
    if (error == 0) error = errno;
    while (::write(report[1], &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
  }
  gChild = child;
  ::close(report[1]);
  int error = 0;
  ssize_t got;
  while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  gChild = 0;
  if (got == ssize_t(sizeof error)) {
    errno = error;
    return -1;
  }
  return status;
}

void ExitAs(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) {
    const int signal = WTERMSIG(waitStatus);
    // The signal ends the stub as it ended the program, without a core file of the stub.
    const struct rlimit noCore {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    SetHandler(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    std::_Exit(128 + signal);
  }
  std::exit(WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 126);
}

}  // namespace sfx
