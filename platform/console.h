// The console of the help, version and version-list texts: the terminal on
// standard output. Lines are flushed one by one, and the key wait works both
// at a terminal and unattended.
#pragma once

#include <string>

namespace platform {

// Writes the text and a line break to standard output and flushes.
void PrintLine(const std::string& text);

// Waits for one key on standard input: at a terminal one key press without
// echo and without Enter; otherwise one byte, or the end of input.
void WaitForKey();

// The same on a given file descriptor.
void WaitForKeyOn(int fd);

}  // namespace platform
