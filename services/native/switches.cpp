// Switch look-ups of the native functions.
#include "services/native/switches.h"

#include "engine/common/command_line.h"

namespace native {

// Without a global command line in this process, the answer is empty, the same as for an absent
// switch.
std::string SwitchValue(const std::string& name) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
  return command_line ? command_line->GetSwitchValue(name).ToString() : std::string();
}

std::string ServerOr(const std::string& fallback) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
  // HasSwitch is asked first, so a present but empty "tarvserver" answers the empty text; only an
  // absent switch gives the fallback.
  return command_line && command_line->HasSwitch("tarvserver") ? command_line->GetSwitchValue("tarvserver").ToString()
                                                                : fallback;
}

}  // namespace native
