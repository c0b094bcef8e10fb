// The server address from the global command line.
#include "shell/common/server_address.h"

#include "engine/common/command_line.h"
#include "shell/common/default_server.h"

std::string ServerAddress() {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
  if (command_line && command_line->HasSwitch("tarvserver")) return command_line->GetSwitchValue("tarvserver");
  return brelt::kDefaultServer;
}
