// Stands in for the Win32 console and its single-key read (_getch): a
// terminal is switched to raw single-key input without echo for the one read.
#include "platform/console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

namespace platform {
namespace {

// Reads one byte; returns at end of input or on an error other than EINTR.
void ReadOneByte(int fd) {
  char byte;
  while (read(fd, &byte, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace

void PrintLine(const std::string& text) { std::cout << text << std::endl; }

void WaitForKey() { WaitForKeyOn(STDIN_FILENO); }

void WaitForKeyOn(int fd) {
  termios saved;
  if (!isatty(fd) || tcgetattr(fd, &saved) != 0) {
    ReadOneByte(fd);
    return;
  }
  termios raw = saved;
  raw.c_lflag &= ~(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Should the terminal refuse the raw mode, the key wait still reads a byte;
  // it then only needs Enter and echoes.
  tcsetattr(fd, TCSANOW, &raw);
  ReadOneByte(fd);
  tcsetattr(fd, TCSANOW, &saved);
}

}  // namespace platform
