// Starting a helper server with its output silenced and waiting for the line it
// announces itself with.
#include "tests/e2e/support/announcing_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace brelt_test {

namespace {

constexpr int kStartTimeoutMs = 20000;

[[noreturn]] void ExecSilenced(const std::vector<std::string>& argv) {
  int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  std::vector<char*> pointers;
  for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  execvp(pointers[0], pointers.data());
  _exit(127);
}

}  // namespace

AnnouncingServer::AnnouncingServer(
    const std::string& name, const std::function<std::vector<std::string>(const std::string& fd)>& arguments) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  const std::vector<std::string> argv = arguments(std::to_string(pipe_fds[1]));
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    close(pipe_fds[0]);
    ExecSilenced(argv);
  }
  close(pipe_fds[1]);
  pollfd ready{pipe_fds[0], POLLIN, 0};
  char c;
  while (poll(&ready, 1, kStartTimeoutMs) > 0 && read(pipe_fds[0], &c, 1) == 1 && c != '\n') announcement_ += c;
  close(pipe_fds[0]);
  if (announcement_.empty()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error(name + " did not start");
  }
}

AnnouncingServer::~AnnouncingServer() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace brelt_test
