// A process that ends through exit() while one of its threads waits for an
// item lock or a reading turn (the web process does so when brelt goes in the
// middle of two downloads of one item): the exit must not wait for that
// thread, which nobody will ever wake.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "services/item_lock.h"
#include "services/reading_turn.h"
#include "tests/support/wait_until.h"

namespace {

using namespace std::chrono_literals;

// Whether the thread `tid` of this process is blocked in a futex wait, the
// only wait of a lock or turn whose mutex nobody holds for long.
bool WaitsInFutex(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  return in >> number && number == SYS_futex;
}

// In a child: `hold` takes what a thread then waits for with `wait`; once
// that thread waits, the child ends through exit(). Returns the child's wait
// status, or none when it has not ended within the limit (it is then killed).
std::optional<int> ExitWhileAThreadWaits(const std::function<void()>& hold, const std::function<void()>& wait) {
  const pid_t child = fork();
  if (child == 0) {
    hold();
    std::atomic<pid_t> waiter{0};
    std::thread([&] {
      waiter = static_cast<pid_t>(syscall(SYS_gettid));
      wait();
    }).detach();
    if (!brelt_test::WaitUntil([&] { return waiter != 0 && WaitsInFutex(waiter); }, 20s)) _exit(2);
    std::exit(0);
  }
  std::optional<int> status;
  brelt_test::WaitUntil(
      [&] {
        int got = 0;
        if (waitpid(child, &got, WNOHANG) == child) status = got;
        return status.has_value();
      },
      30s);
  if (!status) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  return status;
}

TEST(ExitWhileWaiting, TheProcessEndsWhileAThreadWaitsForAnItemOrAReadingTurn) {
  struct Case {
    const char* what;
    std::function<void()> hold;
    std::function<void()> wait;
  };
  const std::vector<Case> cases = {
      {"an item held by another download", [] { new ItemLock("item"); }, [] { ItemLock second("item"); }},
      {"every reading turn taken",
       [] {
         for (int i = 0; i < 4; ++i) new ReadingTurn;
       },
       [] { ReadingTurn fifth; }},
  };
  for (const Case& c : cases) {
    const std::optional<int> status = ExitWhileAThreadWaits(c.hold, c.wait);
    if (!status) {
      ADD_FAILURE() << c.what << ": the process did not end";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << c.what << ": status " << *status;
  }
}

}  // namespace
