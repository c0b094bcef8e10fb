// The global command line and the program's paths from the process's arguments.
#include "shell/browser/process_state.h"

#include "engine/common/command_line.h"
#include "services/app_paths.h"

void SetUpProcessState(const std::vector<std::string>& arguments) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromArgv(arguments);
  // The engine rebuilds it when it starts, with what the application adds.
  engine::SetGlobalCommandLine(command_line);
  AppPaths::SetRoot(command_line->GetProgram().ToString());
}
