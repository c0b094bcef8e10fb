// Running test code under a small limit on threads.
#include "tests/support/thread_limit.h"

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <cstring>

#include "tests/support/wait_until.h"

namespace brelt_test {
namespace {

// Exit codes of the child before `body` runs.
constexpr int kCannotChangeUser = 120;
constexpr int kCannotLimit = 121;

// How many threads this process has now.
unsigned ThreadsNow() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<unsigned>(std::distance(begin(tasks), end(tasks)));
}

}  // namespace

std::optional<int> RunWithThreadLimit(unsigned threads, const std::function<int()>& body, std::string& why_not) {
  return RunWithThreadLimit(threads, [] {}, body, why_not);
}

std::optional<int> RunWithThreadLimit(unsigned threads, const std::function<void()>& prepare,
                                      const std::function<int()>& body, std::string& why_not) {
  if (geteuid() != 0) {
    why_not = "only root can run code under a user id of its own";
    return std::nullopt;
  }
  // No other process has this user id, so this child alone counts against its limit.
  const uid_t user = 2000000 + static_cast<uid_t>(getpid());
  const pid_t child = fork();
  if (child < 0) {
    why_not = std::string("fork: ") + std::strerror(errno);
    return std::nullopt;
  }
  if (child == 0) {
    prepare();
    rlimit limit{};
    if (getrlimit(RLIMIT_NPROC, &limit) != 0) _exit(kCannotLimit);
    limit.rlim_cur = ThreadsNow() - 1 + threads;  // the hard limit stays, for `body` to lift this one to
    if (setrlimit(RLIMIT_NPROC, &limit) != 0) _exit(kCannotLimit);
    if (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0 || setresuid(user, user, user) != 0) {
      _exit(kCannotChangeUser);
    }
    _exit(body());
  }
  int status = 0;
  const bool ended = WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(60));
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  const int code = WEXITSTATUS(status);
  if (code == kCannotChangeUser || code == kCannotLimit) {
    why_not = code == kCannotChangeUser ? "cannot change to a user id of its own" : "cannot set the limit on processes";
    return std::nullopt;
  }
  return code;
}

}  // namespace brelt_test
