// The global command line and the program's paths from the process's arguments.
#include "shell/browser/process_state.h"

#include "engine/common/command_line.h"
#include "platform/loadable_module.h"
#include "services/app_paths.h"

std::vector<std::string> ProcessArguments(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  // Where the program's own file cannot be read the name stays, and counts
  // as a path relative to the current folder.
  if (!arguments.empty()) arguments[0] = platform::StartedProgramPath(arguments[0]);
  return arguments;
}

void SetUpProcessState(const std::vector<std::string>& arguments) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromArgv(arguments);
  // The engine rebuilds it when it starts, with what the application adds.
  engine::SetGlobalCommandLine(command_line);
  AppPaths::SetRoot(command_line->GetProgram().ToString());
}
