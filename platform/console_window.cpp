// A terminal window for a console program, or a log file when there is none.
#include "platform/console_window.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/child_process.h"
#include "platform/gtk_main_context.h"

namespace platform {

std::string FindTerminal() {
  const char* chosen = std::getenv(kTerminalVariable);
  const std::string name = chosen ? chosen : kDefaultTerminal;
  if (name.empty() || !HasDisplayVariable()) return "";
  const std::string program = FindProgram(name);
  return !program.empty() && access(program.c_str(), X_OK) == 0 ? program : "";
}

void StartInConsole(const std::vector<std::string>& argv, const std::string& output_log) {
  const std::string terminal = FindTerminal();
  if (terminal.empty()) {
    StartDetached(argv, "", output_log);
    return;
  }
  // The terminal starts whatever follows; a program that cannot run must fail here.
  if (argv.empty() || access(argv[0].c_str(), X_OK) != 0) {
    throw std::system_error(argv.empty() ? EINVAL : errno, std::system_category());
  }
  std::vector<std::string> in_terminal{terminal, "-e"};
  in_terminal.insert(in_terminal.end(), argv.begin(), argv.end());
  StartDetached(in_terminal, "");
}

}  // namespace platform
