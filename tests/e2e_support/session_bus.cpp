// dbus-daemon in the foreground, printing its address to our pipe once it listens.
#include "tests/e2e_support/session_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace brelt_test {

namespace {

constexpr int kStartTimeoutMs = 20000;

}  // namespace

SessionBus::SessionBus() {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  // pipe() leaves close-on-exec unset, so dbus-daemon inherits the write end and prints its
  // address to that descriptor number.
  const std::string print_address = "--print-address=" + std::to_string(pipe_fds[1]);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    close(pipe_fds[0]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", print_address.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  pollfd ready{pipe_fds[0], POLLIN, 0};
  char c;
  while (poll(&ready, 1, kStartTimeoutMs) > 0 && read(pipe_fds[0], &c, 1) == 1 && c != '\n') address_ += c;
  close(pipe_fds[0]);
  // Empty after a timeout or when the pipe closed first, as when exec failed; the child is then
  // killed and reaped so no zombie stays.
  if (address_.empty()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("dbus-daemon did not start");
  }
}

// SIGTERM and then a blocking waitpid: the destructor returns only once the daemon has exited.
SessionBus::~SessionBus() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace brelt_test
