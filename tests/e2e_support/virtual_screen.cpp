// Xvfb started with -displayfd: the server picks a free display number and
// writes it to our pipe once it accepts connections.
#include "tests/e2e_support/virtual_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace brelt_test {

namespace {

constexpr int kStartTimeoutMs = 20000;

}  // namespace

VirtualScreen::VirtualScreen(int width, int height) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  // With the defaults this gives "1280x800x24"; the colour depth is always 24.
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const std::string fd = std::to_string(pipe_fds[1]);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    close(pipe_fds[0]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent drops its write end so that read sees end of file, instead of waiting out the
  // timeout, when Xvfb exits or exec fails without writing.
  close(pipe_fds[1]);
  pollfd ready{pipe_fds[0], POLLIN, 0};
  std::string number;
  char c;
  while (poll(&ready, 1, kStartTimeoutMs) > 0 && read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(pipe_fds[0]);
  if (number.empty()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("Xvfb did not start");
  }
  // Xvfb writes the chosen number and a newline, such as "42\n", which becomes ":42".
  name_ = ":" + number;
}

// Waits for Xvfb to exit after SIGTERM, so the display is gone when the object is.
VirtualScreen::~VirtualScreen() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace brelt_test
