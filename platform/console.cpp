// Stands in for the Win32 console and its single-key read (_getch): a
// terminal is switched to raw single-key input without echo for the one read,
// and its mode is put back on every way out of the read, a signal included.
#include "platform/console.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <iterator>

namespace platform {
namespace {

// Reads one byte; returns at end of input or on an error other than EINTR.
void ReadOneByte(int fd) {
  char byte;
  while (read(fd, &byte, 1) < 0 && errno == EINTR) {
  }
}

// The signals that end a program at a terminal: Ctrl+C, Ctrl+\, a closed
// terminal and a plain kill.
constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};

// What the signal handler needs while one key wait runs; set before the
// handlers go in and left alone until they are out.
int g_terminal_fd = -1;
termios g_saved_mode;
struct sigaction g_previous_actions[std::size(kEndingSignals)];

// Puts the terminal's mode back, then lets the signal do what it did before
// the wait (usually end the program) once this handler has returned.
void RestoreTerminalAndResignal(int signal_number) {
  tcsetattr(g_terminal_fd, TCSANOW, &g_saved_mode);
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (kEndingSignals[i] == signal_number) sigaction(signal_number, &g_previous_actions[i], nullptr);
  }
  raise(signal_number);
}

// The terminal in raw mode for the life of the scope, and back in its mode
// however the scope is left.
class RawModeScope {
 public:
  RawModeScope(int fd, const termios& saved) {
    g_terminal_fd = fd;
    g_saved_mode = saved;
    struct sigaction action = {};
    action.sa_handler = RestoreTerminalAndResignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
      sigaction(kEndingSignals[i], &action, &g_previous_actions[i]);
    }
    termios raw = saved;
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Should the terminal refuse the raw mode, the key wait still reads a byte;
    // it then only needs Enter and echoes.
    tcsetattr(fd, TCSANOW, &raw);
  }
  ~RawModeScope() {
    tcsetattr(g_terminal_fd, TCSANOW, &g_saved_mode);
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
      sigaction(kEndingSignals[i], &g_previous_actions[i], nullptr);
    }
  }
  RawModeScope(const RawModeScope&) = delete;
  RawModeScope& operator=(const RawModeScope&) = delete;
};

}  // namespace

void PrintLine(const std::string& text) { std::cout << text << std::endl; }

void WaitForKey() { WaitForKeyOn(STDIN_FILENO); }

void WaitForKeyOn(int fd) {
  termios saved;
  if (!isatty(fd) || tcgetattr(fd, &saved) != 0) {
    ReadOneByte(fd);
    return;
  }
  RawModeScope raw_mode(fd, saved);
  ReadOneByte(fd);
  // One key may send several bytes (an arrow key its escape sequence, a
  // letter its UTF-8 bytes): the rest of the key press goes with the first
  // byte, so that none of it reaches the program that reads the terminal
  // next (the shell, which would show it at its prompt).
  tcflush(fd, TCIFLUSH);
}

}  // namespace platform
