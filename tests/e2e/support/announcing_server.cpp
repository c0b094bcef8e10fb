// Starting a helper server with its output silenced and waiting for the line it
// announces itself with.
#include "tests/e2e/support/announcing_server.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>

namespace brelt_test {

namespace {

constexpr int kStartTimeoutMs = 20000;

}  // namespace

AnnouncingServer::AnnouncingServer(
    const std::string& name, const std::function<std::vector<std::string>(const std::string& fd)>& arguments) {
  int pipe_fds[2];
  // Both ends close on exec; the write end reaches the server through handed_down below.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argv = arguments(std::to_string(pipe_fds[1]));
  ChildOptions options;
  options.program = argv.front();
  options.arguments.assign(argv.begin() + 1, argv.end());
  options.handed_down = {pipe_fds[1]};
  options.stop_signal = SIGTERM;
  try {
    server_ = ChildProgram(options);
  } catch (...) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    throw;
  }
  // Dropping our own copy of the write end lets read see end of input once the server exits or
  // closes it, instead of waiting out the time-out.
  close(pipe_fds[1]);
  // Reads byte by byte up to the first newline, which is not kept; the 20 s limit applies to each
  // wait for a byte, not to the whole line.
  pollfd ready{pipe_fds[0], POLLIN, 0};
  char c;
  while (poll(&ready, 1, kStartTimeoutMs) > 0 && read(pipe_fds[0], &c, 1) == 1 && c != '\n') announcement_ += c;
  close(pipe_fds[0]);
  // Nothing read before end of input or time-out counts as a failed start, and the server gets
  // SIGKILL before Stop.
  if (announcement_.empty()) {
    kill(server_.pid(), SIGKILL);
    server_.Stop();
    throw std::runtime_error(name + " did not start");
  }
}

}  // namespace brelt_test
