// The key wait returns on one key without echo at a terminal, and on one byte
// or the end of input otherwise; printed lines are flushed at once.
#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

#include "tests/support/wait_until.h"

namespace platform {
namespace {

using brelt_test::WaitUntil;
using namespace std::chrono_literals;

// Whether the terminal has left its echo mode, as the key wait does at its start.
bool EchoIsOff(int terminal) {
  termios now;
  tcgetattr(terminal, &now);
  return !(now.c_lflag & ECHO);
}

// Whether the child has ended; reaps it and keeps its status when it has.
bool Reaped(pid_t pid, int& status) { return waitpid(pid, &status, WNOHANG) == pid; }

TEST(ConsoleTest, KeyWaitTakesOneByteFromAPipeAndLeavesTheRest) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "ab", 2), 2);
  WaitForKeyOn(fds[0]);
  char rest = 0;
  EXPECT_EQ(read(fds[0], &rest, 1), 1);
  EXPECT_EQ(rest, 'b');
  close(fds[0]);
  close(fds[1]);
}

TEST(ConsoleTest, KeyWaitEndsAtEndOfInput) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[1]);
  WaitForKeyOn(fds[0]);  // returns instead of blocking
  close(fds[0]);
}

TEST(ConsoleTest, KeyWaitAtATerminalTakesOneKeyWithoutEchoOrEnter) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before;
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ECHO);

  pid_t pid = fork();
  if (pid == 0) {
    WaitForKeyOn(slave);
    _exit(0);
  }
  // The child must be in raw mode before the key arrives, or the terminal would echo it.
  WaitUntil([&] { return EchoIsOff(slave); }, 30s, 10ms);
  ASSERT_EQ(write(master, "k", 1), 1);
  int status = 0;
  if (!WaitUntil([&] { return Reaped(pid, status); }, 30s, 10ms)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the key wait needed more than one key";
  }
  pollfd echo{master, POLLIN, 0};
  EXPECT_EQ(poll(&echo, 1, 100), 0) << "the key was echoed";
  termios after;
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_TRUE(after.c_lflag & ECHO);
  EXPECT_TRUE(after.c_lflag & ICANON);
  close(master);
  close(slave);
}

// A key that sends several bytes is taken whole: nothing of it is left for
// the program that reads the terminal next (the shell would show "[A" at its
// prompt after an arrow key).
TEST(ConsoleTest, KeyWaitAtATerminalTakesEveryByteOfTheKey) {
  const std::pair<std::string, std::string> keys[] = {
      {"an arrow key", "\x1b[A"}, {"a function key", "\x1b[15~"}, {"a letter of two UTF-8 bytes", "\xc3\xa9"}};
  for (const auto& [what, bytes] : keys) {
    SCOPED_TRACE(what);
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    pid_t pid = fork();
    if (pid == 0) {
      WaitForKeyOn(slave);
      _exit(0);
    }
    WaitUntil([&] { return EchoIsOff(slave); }, 30s, 10ms);
    // The terminal sends a key's bytes in one write.
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    int status = 0;
    if (!WaitUntil([&] { return Reaped(pid, status); }, 30s, 10ms)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "the key wait did not end";
    }
    // What the next reader of the terminal would get, read without waiting.
    termios next;
    ASSERT_EQ(tcgetattr(slave, &next), 0);
    next.c_lflag &= ~ICANON;
    next.c_cc[VMIN] = 0;
    next.c_cc[VTIME] = 0;
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &next), 0);
    char left[16];
    const ssize_t count = read(slave, left, sizeof left);
    EXPECT_EQ(count, 0) << "left for the next reader: " << std::string(left, std::max<ssize_t>(count, 0));
    close(master);
    close(slave);
  }
}

// Ctrl+C at the terminal, or a signal from elsewhere, ends the wait as before
// (the program dies of the signal), and the terminal has its echo and line
// mode back.
TEST(ConsoleTest, ASignalDuringTheKeyWaitRestoresTheTerminal) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal_number));
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    pid_t pid = fork();
    if (pid == 0) {
      // The terminal becomes the child's controlling terminal, so that its
      // interrupt key reaches the child.
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      WaitForKeyOn(slave);
      _exit(0);
    }
    WaitUntil([&] { return EchoIsOff(slave); }, 30s, 10ms);
    if (signal_number == SIGINT) {
      ASSERT_EQ(write(master, "\x03", 1), 1);  // Ctrl+C typed at the terminal
    } else {
      kill(pid, signal_number);
    }
    int status = 0;
    if (!WaitUntil([&] { return Reaped(pid, status); }, 30s, 10ms)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the key wait went on after the signal";
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number);
    termios after;
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_TRUE(after.c_lflag & ECHO);
    EXPECT_TRUE(after.c_lflag & ICANON);
    close(master);
    close(slave);
  }
}

TEST(ConsoleTest, PrintedLineReachesAReaderWhileTheProgramStillRuns) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    PrintLine("press any key to quit...");
    pause();
    _exit(0);
  }
  close(fds[1]);
  pollfd ready{fds[0], POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 10000), 1);
  char buffer[64] = {};
  ssize_t got = read(fds[0], buffer, sizeof buffer - 1);
  EXPECT_EQ(std::string(buffer, got > 0 ? got : 0), "press any key to quit...\n");
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(fds[0]);
}

}  // namespace
}  // namespace platform
