// Stands in for starting a console program in a console window of its own:
// in a terminal window when the desktop has one, otherwise detached with its
// console output appended to a log file. Either way the program outlives us.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The environment variable that names the terminal program (run as
// "TERMINAL -e PROGRAM ARGUMENTS..."); set and empty, no terminal is used.
inline constexpr char kTerminalVariable[] = "BRELT_TERMINAL";
// The terminal of the desktop when the variable is not set.
inline constexpr char kDefaultTerminal[] = "x-terminal-emulator";

// The terminal program to start console programs in, as a full path; empty
// when there is no display or no such program.
std::string FindTerminal();

// Starts `argv` (its program as a path) in a session of its own: in the
// terminal of FindTerminal when there is one, else with standard input at end
// of input and standard output and error appended to `output_log`. Throws
// std::system_error (or OutputFileError for the log) when nothing was started.
void StartInConsole(const std::vector<std::string>& argv, const std::string& output_log);

}  // namespace platform
